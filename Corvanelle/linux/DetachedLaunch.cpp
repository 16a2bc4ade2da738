#include "Corvanelle/linux/DetachedLaunch.h"

#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/UniqueFd.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvanelle {

namespace {

// What the grandchild tells the parent through the pipe: its pid once, then an errno if exec
// failed. End of file after the pid means exec succeeded (the pipe is closed on exec).
struct Report {
    pid_t pid;
    int error;
};

void writeFully(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Between fork and exec only async-signal-safe calls are allowed: everything the child needs is
// prepared before the fork.
[[noreturn]] void runGrandchild(const char* program, char* const* argv, int devNull, int reportFd,
                                const std::vector<int>& inherited, int output) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &defaults, nullptr); // fails harmlessly for KILL, STOP and unused numbers
    ::dup2(devNull, STDIN_FILENO);
    if (output >= 0) {
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
    }
    // Everything above standard error closes on exec, the report pipe included.
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    for (const int fd : inherited)
        ::fcntl(fd, F_SETFD, 0);

    Report report{::getpid(), 0};
    writeFully(reportFd, &report, sizeof report);
    ::execve(program, argv, environ);
    report.error = errno;
    writeFully(reportFd, &report, sizeof report);
    ::_exit(127);
}

ssize_t readFully(int fd, void* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, static_cast<char*>(data) + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

int launchDetached(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                   const std::vector<int>& inherited, int output) {
    std::vector<std::string> texts =
        arguments.empty() ? std::vector<std::string>{executable.string()} : arguments;
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const std::string program = executable.string();

    UniqueFd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!devNull.valid())
        throw PlatformError::fromErrno("open", "/dev/null");
    std::array<int, 2> pipe{};
    if (::pipe2(pipe.data(), O_CLOEXEC) != 0)
        throw PlatformError::fromErrno("create a pipe to start", executable);
    UniqueFd readEnd(pipe[0]);
    UniqueFd writeEnd(pipe[1]);

    const pid_t child = ::fork();
    if (child < 0)
        throw PlatformError::fromErrno("fork to start", executable);
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild < 0) {
            const Report report{-1, errno};
            writeFully(writeEnd.get(), &report, sizeof report);
            ::_exit(1);
        }
        if (grandchild > 0)
            ::_exit(0); // the grandchild is handed to the system, which reaps it
        runGrandchild(program.c_str(), argv.data(), devNull.get(), writeEnd.get(), inherited, output);
    }
    writeEnd.reset();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    Report started{};
    if (readFully(readEnd.get(), &started, sizeof started) != sizeof started)
        throw PlatformError(ECHILD, "start", executable);
    if (started.pid < 0)
        throw PlatformError(started.error, "fork to start", executable);
    Report failed{};
    if (readFully(readEnd.get(), &failed, sizeof failed) == sizeof failed)
        throw PlatformError(failed.error, "start", executable);
    return started.pid;
}

} // namespace corvanelle
