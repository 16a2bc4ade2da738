/*
 * Checks how fdaHostName turns the environment into a name for the host app. A known TERM_PROGRAM
 * value maps to a fixed display name, an unknown one is returned unchanged, and a fixed fallback
 * phrase is used when TERM_PROGRAM is missing, even if other variables are set.
 */
#include "CorvanelleCore/testsig/FdaHostName.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

TEST(FdaHostName, NamesTheTerminal) {
    const std::string fallback = "the app running corvanelle-spike (your terminal)";
    EXPECT_EQ(fdaHostName({}), fallback);
    EXPECT_EQ(fdaHostName({{"TERM", "xterm"}}), fallback);
    // Matching is exact: a different case or a trailing space does not match a known value, so the
    // input comes back verbatim.
    const struct {
        const char* program;
        const char* name;
    } cases[] = {
        {"Apple_Terminal", "Terminal"},
        {"iTerm.app", "iTerm"},
        {"vscode", "Visual Studio Code"},
        {"ghostty", "Ghostty"},
        {"WarpTerminal", "Warp"},
        {"apple_terminal", "apple_terminal"},
        {"kitty", "kitty"},
        {"Apple_Terminal ", "Apple_Terminal "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fdaHostName({{"TERM_PROGRAM", c.program}}), c.name) << c.program;
}

} // namespace
} // namespace corvanelle
