#include "Corvanelle/linux/StartHandOver.h"

#include "Corvanelle/linux/DescriptorIo.h"
#include "Corvanelle/linux/DesktopLog.h"
#include "Corvanelle/linux/DetachedLaunch.h"
#include "Corvanelle/platform/SingleInstanceError.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace corvanelle::StartHandOver {

namespace {

// The lock folder's and the socket's paths, the note and the message, each ending in a zero
// byte, fit a pipe's buffer many times.
constexpr std::size_t maxPayload = 64 * 1024;
constexpr char servingByte = 1;

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool keepOnExec(int fd, bool keep) {
    return ::fcntl(fd, F_SETFD, keep ? 0 : FD_CLOEXEC) == 0;
}

class Pipe {
public:
    Pipe() {
        if (::pipe2(ends_, O_CLOEXEC) != 0)
            throw SingleInstanceError(systemError("Cannot make a pipe for the application"));
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int read() const { return ends_[0]; }
    int write() const { return ends_[1]; }
    void closeRead() { close(ends_[0]); }
    void closeWrite() { close(ends_[1]); }

private:
    static void close(int& fd) {
        if (fd >= 0)
            ::close(std::exchange(fd, -1));
    }
    int ends_[2] = {-1, -1};
};

// Copies what has come on `output` to our standard error without waiting; false once it has
// ended (or fails).
bool relay(int output) {
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(output, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return true;
        if (n <= 0)
            return false;
        DescriptorIo::writeAll(STDERR_FILENO, std::string_view(chunk, static_cast<std::size_t>(n)));
    }
}

// Waits for the application's word on `serving`, meanwhile passing on what it writes to
// `output` (non-blocking) so that its messages reach whoever started it: true once it serves,
// false when it ended first. Throws when `limit` passes first.
bool awaitServing(int serving, int output, const std::filesystem::path& application,
                  std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready[2] = {{serving, POLLIN, 0}, {output, POLLIN, 0}};
        const int polled = left.count() > 0 ? ::poll(ready, 2, static_cast<int>(left.count())) : 0;
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled == 0)
            throw SingleInstanceError(
                "The application " + application.string() + " has not said that it serves after " +
                std::to_string(limit.count() / 1000) + " s; not waiting any longer (it may still come up).");
        if (ready[1].revents != 0 && !relay(output))
            output = -1; // poll() skips it from now on
        if (ready[0].revents == 0)
            continue;
        char word = 0;
        ssize_t n;
        do
            n = ::read(serving, &word, 1);
        while (n < 0 && errno == EINTR);
        // What it wrote before its word (or before it ended) is in the pipe already.
        if (output >= 0)
            relay(output);
        return n == 1 && word == servingByte;
    }
}

} // namespace

void startApplication(const std::filesystem::path& application, InstanceLock lock, const InstancePlace& place,
                      std::string_view message, std::chrono::milliseconds limit) {
    Pipe handed;
    Pipe serving;
    // The application's standard output and error until it serves: never ours, so that it holds
    // nothing of whoever waits for our output (a command substitution, ssh).
    Pipe output;
    if (::fcntl(output.read(), F_SETFL, O_NONBLOCK) != 0)
        throw SingleInstanceError(systemError("Cannot make a pipe for the application"));
    std::string payload;
    for (const std::string_view part :
         {std::string_view(place.lockFolder.native()), std::string_view(place.socket.native()),
          std::string_view(place.socketNote), message}) {
        payload.append(part);
        payload.push_back('\0');
    }
    if (payload.size() > maxPayload || !DescriptorIo::writeAll(handed.write(), payload))
        throw SingleInstanceError(systemError("Cannot hand the message to the application"));
    handed.closeWrite();

    char self[4096];
    const ssize_t selfLength = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (selfLength <= 0)
        throw SingleInstanceError(systemError("Cannot find this program's own file (/proc/self/exe)"));
    self[selfLength] = '\0';
    char descriptors[48];
    std::snprintf(descriptors, sizeof descriptors, "%d %d %d", lock.fd(), handed.read(), serving.write());
    ::setenv(programVariable, self, 1);
    ::setenv(descriptorsVariable, descriptors, 1);
    try {
        launchDetached(application, {"corvanelle"}, {lock.fd(), handed.read(), serving.write()},
                       output.write());
    } catch (const std::exception& error) {
        ::unsetenv(descriptorsVariable);
        throw SingleInstanceError(std::string("Cannot start the application: ") + error.what());
    }
    ::unsetenv(descriptorsVariable);
    // The application holds the lock and both pipes now: the pipe reads as ended once it is gone.
    handed.closeRead();
    serving.closeWrite();
    output.closeWrite();
    if (!awaitServing(serving.read(), output.read(), application, limit))
        throw SingleInstanceError("The application " + application.string() +
                                  " ended before it served (its own message, if any, is above).");
}

std::optional<Taken> take() {
    const char* announced = std::getenv(descriptorsVariable);
    if (!announced)
        return std::nullopt;
    int lockFd = -1;
    int pipeFd = -1;
    int servingFd = -1;
    const bool parsed = std::sscanf(announced, "%d %d %d", &lockFd, &pipeFd, &servingFd) == 3 && lockFd > 2 &&
                        pipeFd > 2 && servingFd > 2 && lockFd != pipeFd && lockFd != servingFd &&
                        pipeFd != servingFd;
    ::unsetenv(descriptorsVariable);
    if (!parsed)
        throw SingleInstanceError(std::string("The start handed over unreadable descriptors (") +
                                  descriptorsVariable + ").");
    const std::string payload = DescriptorIo::readUpTo(pipeFd, maxPayload);
    ::close(pipeFd);
    std::vector<std::string> parts;
    for (std::size_t begin = 0, end;
         parts.size() < 4 && (end = payload.find('\0', begin)) != std::string::npos; begin = end + 1)
        parts.push_back(payload.substr(begin, end - begin));
    // The lock must be ours already: taking it again on the same open file only confirms it.
    if (payload.size() > maxPayload || parts.size() != 4 || !keepOnExec(lockFd, false) ||
        !keepOnExec(servingFd, false) || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0)
        throw SingleInstanceError("The start handed over no instance lock or no message.");
    // Standard output and error are a pipe to the start, whose reader ends with it: writing there
    // must not end the application.
    ::signal(SIGPIPE, SIG_IGN);
    // Called "corvanelle" in process lists, as the program the user started.
    ::prctl(PR_SET_NAME, "corvanelle", 0, 0, 0);
    return Taken{InstanceLock::adopt(parts[0], lockFd), InstancePlace{parts[0], parts[1], parts[2]}, parts[3],
                 servingFd};
}

void announceServing(int serving) {
    if (serving < 0)
        return;
    // Before the start ends: from now on nobody reads its pipe.
    DesktopLog::takeOverStandardStreams();
    DescriptorIo::writeAll(serving, std::string_view(&servingByte, 1));
    ::close(serving);
}

} // namespace corvanelle::StartHandOver
