/*
 * Checks the conversion between argument lists and desktop-entry Exec lines. commandLine quotes,
 * escapes and doubles '%'; split reverses it and also reads lines written by other tools, where it
 * drops field codes. Arguments that no reader could get back are refused by throwing, while lines
 * split cannot read give nullopt.
 */
#include "Corvanelle/linux/DesktopExec.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using Arguments = std::vector<std::string>;

// Each case is checked both ways: commandLine must produce exactly the line, and split must turn
// that line back into the same arguments.
TEST(DesktopExec, QuotesOnlyWhatNeedsIt) {
    struct Case {
        Arguments arguments;
        const char* line;
    };
    const Case cases[] = {
        {{"/usr/bin/corvanelle"}, "/usr/bin/corvanelle"},
        {{"/opt/My Apps/corvanelle"}, "\"/opt/My Apps/corvanelle\""},
        {{"/opt/it's \"here\"/run"}, "\"/opt/it's \\\"here\\\"/run\""},
        {{"/opt/$HOME/`x`/a\\b"}, "\"/opt/\\$HOME/\\`x\\`/a\\\\b\""},
        {{"/opt/100%/run", "50% off"}, "/opt/100%%/run \"50%% off\""},
        {{"/opt/ünïcödé/prog", "~", "a;b", "*"}, "/opt/ünïcödé/prog \"~\" \"a;b\" \"*\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopExec::commandLine(c.arguments), c.line);
        EXPECT_EQ(DesktopExec::split(c.line), c.arguments) << c.line;
    }
}

// The refused inputs are an empty list, an empty argument, newline, CR, tab, DEL and bytes that
// are not UTF-8.
TEST(DesktopExec, RefusesWhatNoLauncherReadsBack) {
    const Arguments refused[] = {
        {}, {""}, {"/opt/a\nb"}, {"/opt/a\rb"}, {"/opt/a\tb"}, {"/opt/prog", "x\x7fy"}, {"/opt/\xff\xfe"},
    };
    for (const Arguments& arguments : refused)
        EXPECT_THROW(DesktopExec::commandLine(arguments), DesktopExec::DesktopExecError)
            << (arguments.empty() ? "(none)" : arguments.back());
}

TEST(DesktopExec, SplitsWhatOthersWrite) {
    struct Case {
        const char* line;
        std::optional<Arguments> arguments;
    };
    // A lone field code such as %u or %F is dropped and %i inside a word is removed; %% becomes %.
    // Quoted text joins the text next to it, and "" gives an empty argument. The lines refused are
    // an empty line, a line of only a field code, an open quote, an unknown escape, a field code
    // inside quotes, an unquoted ; or ', an unknown code and a trailing %.
    const Case cases[] = {
        {"prog %u", Arguments{"prog"}},
        {"prog  --flag   %F", Arguments{"prog", "--flag"}},
        {"prog 100%%", Arguments{"prog", "100%"}},
        {"prog pre%ipost", Arguments{"prog", "prepost"}},
        {"\"a b\"c \"\"", Arguments{"a bc", ""}},
        {"", std::nullopt},
        {"%u", std::nullopt},
        {"\"unterminated", std::nullopt},
        {"\"bad \\q escape\"", std::nullopt},
        {"\"%u inside quotes\"", std::nullopt},
        {"prog a;b", std::nullopt},
        {"prog 'single'", std::nullopt},
        {"prog %z", std::nullopt},
        {"prog %", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopExec::split(c.line), c.arguments) << c.line;
}

} // namespace
} // namespace corvanelle
