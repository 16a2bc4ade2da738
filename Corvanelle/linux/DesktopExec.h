#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The command line of a desktop entry's Exec key, as the launcher reads it after the value's
// own escapes (\\, \s, \n, \t, \r) are undone: arguments separated by blanks, an argument with a
// reserved character in double quotes (inside which ", `, $ and \ take a backslash), "%%" for a
// literal percent sign, and field codes such as %u that the launcher fills in.
namespace corvanelle::DesktopExec {

// A command line that cannot be written into a desktop entry.
class DesktopExecError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The command line that runs exactly `arguments` (the program first). Throws DesktopExecError for
// an empty list, an empty argument, an argument that is not UTF-8 or that holds a control
// character: launchers disagree on those, and a newline would end the entry's line.
std::string commandLine(const std::vector<std::string>& arguments);

// The arguments of a command line, field codes left out and "%%" read as "%". None when it is
// malformed: an unterminated quote, an unknown escape inside quotes, a reserved character
// outside quotes, an unknown field code, or no program at all.
std::optional<std::vector<std::string>> split(std::string_view commandLine);

} // namespace corvanelle::DesktopExec
