#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace corvanelle::testing {

// A harmless long-running process with a chosen name: a copy of /bin/sleep called `name` in
// `folder`, started at once. Stopped (SIGKILL) and reaped when the object goes away or stop()
// is called, so no zombie of that name is left behind.
class NamedProcess {
public:
    NamedProcess(const std::filesystem::path& folder, const std::string& name);
    // A process named `name` (at most 15 bytes) that runs as `uid` and `gid`: a forked child
    // that takes on the name and the ids and waits. Only root can start one for another user.
    // Throws std::runtime_error when the child cannot be made.
    NamedProcess(const std::string& name, uid_t uid, gid_t gid);
    ~NamedProcess();
    NamedProcess(const NamedProcess&) = delete;
    NamedProcess& operator=(const NamedProcess&) = delete;

    pid_t pid() const { return pid_; }
    void stop();

private:
    pid_t pid_ = -1;
};

} // namespace corvanelle::testing
