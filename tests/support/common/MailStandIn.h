#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace corvanelle::testing {

// A stand-in for Mail: a copy of tail named "Mail" that follows a file. It runs until a signal
// ends it, and its file argument may hold blanks and quotes, so a restart "with the same
// arguments" can be checked exactly. Killed and reaped when the object goes away, if it is
// still this process's child then.
class MailStandIn {
public:
    // Starts "<folder>/Mail -f <folder>/<followed>" (the followed file is created).
    MailStandIn(const std::filesystem::path& folder, const std::string& followed);
    ~MailStandIn();
    MailStandIn(const MailStandIn&) = delete;
    MailStandIn& operator=(const MailStandIn&) = delete;

    pid_t pid() const { return pid_; }
    const std::filesystem::path& program() const { return program_; }
    const std::vector<std::string>& arguments() const { return arguments_; }

    // Waits until it has ended and reaps it: the signal that ended it (0 when it exited), none
    // when it still runs after `timeout`.
    std::optional<int> waitForEnd(std::chrono::milliseconds timeout);

private:
    std::filesystem::path program_;
    std::vector<std::string> arguments_;
    pid_t pid_ = -1;
};

} // namespace corvanelle::testing
