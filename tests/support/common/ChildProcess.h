#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace corvanelle::testing {

// A forked copy of the test process that runs one function, with a line-based channel both
// ways: a second writer of ours, or another program's. Killed (SIGKILL) and reaped when the
// object goes away, unless it ended first.
class ChildProcess {
public:
    // What the child sees: lines from the parent, and lines it sends back.
    class Channel {
    public:
        // The next line from the parent (without its newline); none once the parent stopped
        // sending, or after `timeout` when one is given.
        std::optional<std::string> receive(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
        void send(const std::string& line);
        // Whether the other side has closed its end (receive() then gives none at once).
        bool closed() const { return closed_; }

    private:
        friend class ChildProcess;
        int in_ = -1;
        int out_ = -1;
        std::string pending_;
        bool closed_ = false;
    };

    // Forks; the child runs `body` and exits with its result (an exception thrown there: 99).
    explicit ChildProcess(std::function<int(Channel&)> body);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void send(const std::string& line);
    // The child's next line; throws std::runtime_error when it ends without one.
    std::string receive();
    // Waits for the child to end: its exit code, or 128 + the signal that ended it.
    int wait();
    void kill();

private:
    pid_t pid_ = -1;
    Channel parent_; // the parent's ends
};

} // namespace corvanelle::testing
