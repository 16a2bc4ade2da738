#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace corvanelle::testing {

// The real preview helper program, started as the application starts it: the document on its
// standard input, written here in as many pieces as a test likes, the image and the messages
// collected from its standard output and error. Killed and reaped when the object goes away,
// unless it ended first.
class HelperProcess {
public:
    struct Result {
        int exitCode = -1; // or 128 + the signal that ended it
        std::string out;
        std::string err;
    };

    // `environment`: NAME=value entries added to (or replacing those of) the test's own.
    HelperProcess(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment = {});
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Writes all of `bytes`; false once the helper no longer reads (it closed its end).
    bool write(std::string_view bytes);
    void closeInput();
    // Whether the helper took everything written so far out of the pipe within `limit`.
    bool waitUntilInputTaken(std::chrono::milliseconds limit);
    // Stops the helper (SIGSTOP) and returns once it is stopped; resume() lets it go on.
    void pause();
    void resume();
    // Closes the input and waits for the end, at most `limit`; a helper still running then is
    // killed (and its result says so).
    Result finish(std::chrono::milliseconds limit);
    // The same with the input left open, for a helper that ends on its own.
    Result waitForEnd(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int out_ = -1;
    int err_ = -1;
    Result result_;
    std::atomic<bool> ended_{false};
    std::thread collector_;
};

} // namespace corvanelle::testing
