/*
 * Converts between an argument list and the Exec command-line syntax. commandLine refuses
 * arguments it cannot express, then joins the rest with single spaces, each passed through quoted.
 * split walks the line character by character, building each argument from quoted runs, plain
 * characters and percent sequences, and returns none at the first malformed construct.
 */
#include "Corvanelle/linux/DesktopExec.h"

#include "CorvanelleCore/util/TextEncoding.h"

#include <algorithm>

namespace corvanelle::DesktopExec {

namespace {

// Characters that must not stand in an unquoted argument.
constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
// Characters that take a backslash inside a quoted argument.
constexpr std::string_view escapedInQuotes = "\"`$\\";
// Field codes the launcher replaces; deprecated ones are removed, so both vanish here.
constexpr std::string_view fieldCodes = "fFuUdDnNickvm";

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// Quoting is all or nothing per argument: a$b becomes "a\$b" with its quotes, while 50% stays
// unquoted as 50%%. The percent sign is doubled in both cases, as split reads %% as one '%' either
// way.
std::string quoted(std::string_view argument) {
    std::string out;
    const bool needsQuotes = argument.find_first_of(reserved) != std::string_view::npos;
    if (needsQuotes)
        out += '"';
    for (const char c : argument) {
        if (needsQuotes && escapedInQuotes.find(c) != std::string_view::npos)
            out += '\\';
        out += c;
        if (c == '%')
            out += '%';
    }
    if (needsQuotes)
        out += '"';
    return out;
}

} // namespace

std::string commandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty())
        throw DesktopExecError("a command line needs a program");
    std::string line;
    for (const std::string& argument : arguments) {
        if (argument.empty())
            throw DesktopExecError("an empty argument cannot be written into a desktop entry");
        if (!isValidUtf8(argument))
            throw DesktopExecError("\"" + repairUtf8(argument) + "\" is not UTF-8 text");
        // Only ASCII control bytes are refused; each char converts to unsigned char for isControl,
        // so bytes of multi-byte characters are not taken for controls.
        if (std::any_of(argument.begin(), argument.end(), [](char c) { return isControl(c); }))
            throw DesktopExecError("\"" + argument + "\" holds a line break or another control character");
        if (!line.empty())
            line += ' ';
        line += quoted(argument);
    }
    return line;
}

std::optional<std::vector<std::string>> split(std::string_view line) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    // Runs of spaces separate arguments; a tab is reserved and, outside quotes, makes the line
    // malformed.
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::string argument;
        bool onlyFieldCodes = true; // an argument made of field codes alone disappears
        while (i < line.size() && line[i] != ' ') {
            const char c = line[i];
            // A quoted run may adjoin unquoted text in the same argument: a"b c"d yields the
            // single argument "ab cd".
            if (c == '"') {
                onlyFieldCodes = false;
                for (++i;; ++i) {
                    if (i >= line.size())
                        return std::nullopt;
                    if (line[i] == '"')
                        break;
                    // Inside quotes a backslash must come before one of the four escapable
                    // characters, which is then kept as it is.
                    if (line[i] == '\\') {
                        if (i + 1 >= line.size() ||
                            escapedInQuotes.find(line[i + 1]) == std::string_view::npos)
                            return std::nullopt;
                        ++i;
                    }
                    if (line[i] == '%') {
                        if (i + 1 >= line.size() || line[i + 1] != '%')
                            return std::nullopt; // field codes are not allowed inside quotes
                        ++i;
                    }
                    argument += line[i];
                }
                ++i;
            } else if (c == '%') {
                if (i + 1 >= line.size())
                    return std::nullopt;
                const char code = line[i + 1];
                // %% counts as content, so an argument of only %% survives as "%"; a field code
                // adds nothing, so "x %u" splits to the single argument "x".
                if (code == '%') {
                    argument += '%';
                    onlyFieldCodes = false;
                } else if (fieldCodes.find(code) == std::string_view::npos) {
                    return std::nullopt;
                }
                i += 2;
            } else if (reserved.find(c) != std::string_view::npos) {
                return std::nullopt;
            } else {
                argument += c;
                onlyFieldCodes = false;
                ++i;
            }
        }
        if (!onlyFieldCodes)
            arguments.push_back(std::move(argument));
    }
    // A line of blanks or field codes alone has no program, which counts as malformed.
    if (arguments.empty())
        return std::nullopt;
    return arguments;
}

} // namespace corvanelle::DesktopExec
