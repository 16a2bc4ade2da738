#pragma once

#include <filesystem>
#include <string_view>

// Where a desktop application's standard output and error go once no launcher waits for them:
// the systemd journal, through its stream socket, where there is one (the journal's own way for
// a program's output, as for every service and for the applications a systemd session starts);
// else /dev/null, as for any process that left its terminal. Never a file of our own: nothing
// would rotate it, and the application has nothing to say that a person must read later (what
// matters is in its window and its notifications). Plain system calls only.
namespace corvanelle::DesktopLog {

inline constexpr const char* journalSocket = "/run/systemd/journal/stdout";
inline constexpr int infoPriority = 6;
inline constexpr int warningPriority = 4;

// A descriptor to write log lines to: a stream to the journal listening at `socket`, its header
// sent (`identifier`, `priority` for every line, no level prefixes, nothing forwarded), or
// /dev/null when nobody listens there. -1 only when even /dev/null cannot be opened. Closed on
// exec. Throws nothing.
int open(const std::filesystem::path& socket, std::string_view identifier, int priority);

// Puts the log in place of standard output (information) and standard error (warnings), under
// the identifier "corvanelle": whatever they were (a launcher's pipe or terminal) is let go.
// Throws nothing; a stream that cannot be replaced is left as it is.
void takeOverStandardStreams(const std::filesystem::path& socket = journalSocket);

} // namespace corvanelle::DesktopLog
