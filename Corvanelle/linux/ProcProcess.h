#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// What /proc tells about one process. Processes come and go while they are looked at: every
// answer about a process that has gone is "none" or empty, never an error.
namespace corvanelle::ProcProcess {

struct Facts {
    char state = '?';                 // R, S, D, T, Z (ended, not yet reaped), ...
    unsigned long long startTime = 0; // clock ticks after boot

    bool hasEnded() const { return state == 'Z' || state == 'X' || state == 'x'; }
};

std::optional<Facts> facts(pid_t pid);
// The whole argument vector, the program's own name first.
std::vector<std::string> arguments(pid_t pid);
// The program file it runs; a file replaced since it started is named without the kernel's
// " (deleted)" suffix.
std::optional<std::filesystem::path> executable(pid_t pid);
// Ids of the current user's processes named exactly `name` that have not ended, ascending.
std::vector<pid_t> liveUserProcesses(std::string_view name);

} // namespace corvanelle::ProcProcess
