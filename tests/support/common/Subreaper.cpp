/*
 * Marks this process as a child subreaper for the object's life and offers static helpers that
 * wait for or end a child. The destructor reads the list of current children from the kernel,
 * kills and reaps each one, then clears the subreaper flag.
 */
#include "tests/support/common/Subreaper.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace corvanelle::testing {

namespace {

std::string readAll(const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Children of this process, from each process's parent field in /proc.
std::vector<pid_t> children() {
    std::vector<pid_t> found;
    // The file lists, separated by spaces, the children of the thread whose id equals the process
    // id.
    const std::string tasks = readAll("/proc/self/task/" + std::to_string(::getpid()) + "/children");
    std::size_t start = 0;
    while (start < tasks.size()) {
        const std::size_t end = tasks.find(' ', start);
        const std::string field = tasks.substr(start, end - start);
        if (!field.empty())
            found.push_back(static_cast<pid_t>(std::stol(field)));
        start = end == std::string::npos ? tasks.size() : end + 1;
    }
    return found;
}

} // namespace

Subreaper::Subreaper() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

Subreaper::~Subreaper() {
    for (const pid_t child : children())
        killAndReap(child);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

std::optional<int> Subreaper::waitFor(pid_t child, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        // WNOHANG lets the loop poll every 5 ms against the deadline instead of blocking.
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            return status;
        // Any error other than an interrupt, for example when the pid is not a child of this
        // process, gives up at once.
        if (done < 0 && errno != EINTR)
            return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Subreaper::killAndReap(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace corvanelle::testing
