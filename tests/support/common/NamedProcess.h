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
    ~NamedProcess();
    NamedProcess(const NamedProcess&) = delete;
    NamedProcess& operator=(const NamedProcess&) = delete;

    pid_t pid() const { return pid_; }
    void stop();

private:
    pid_t pid_ = -1;
};

} // namespace corvanelle::testing
