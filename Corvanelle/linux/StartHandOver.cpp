#include "Corvanelle/linux/StartHandOver.h"

#include "Corvanelle/platform/SingleInstanceError.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace corvanelle::StartHandOver {

namespace {

// The folder's path and the message, each ending in a zero byte, fit a pipe's buffer many times.
constexpr std::size_t maxPayload = 64 * 1024;

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string readAll(int fd) {
    std::string bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || bytes.size() + static_cast<std::size_t>(n) > maxPayload)
            break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

bool keepOnExec(int fd, bool keep) {
    return ::fcntl(fd, F_SETFD, keep ? 0 : FD_CLOEXEC) == 0;
}

} // namespace

void becomeApplication(const std::filesystem::path& application, InstanceLock lock,
                       std::string_view message) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        throw SingleInstanceError(systemError("Cannot make a pipe for the application"));
    std::string payload = lock.folder().string();
    payload.push_back('\0');
    payload.append(message);
    payload.push_back('\0');
    const bool written = payload.size() <= maxPayload && writeAll(pipe[1], payload);
    ::close(pipe[1]);
    char descriptors[32];
    std::snprintf(descriptors, sizeof descriptors, "%d %d", lock.fd(), pipe[0]);
    char self[4096];
    const ssize_t selfLength = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (written && selfLength > 0 && keepOnExec(lock.fd(), true) && keepOnExec(pipe[0], true)) {
        self[selfLength] = '\0';
        ::setenv(programVariable, self, 1);
        ::setenv(descriptorsVariable, descriptors, 1);
        char name[] = "corvanelle";
        char* arguments[] = {name, nullptr};
        ::execv(application.c_str(), arguments);
    }
    const std::string failure = systemError("Cannot start the application " + application.string());
    ::unsetenv(descriptorsVariable);
    ::close(pipe[0]);
    throw SingleInstanceError(failure);
}

std::optional<Taken> take() {
    const char* announced = std::getenv(descriptorsVariable);
    if (!announced)
        return std::nullopt;
    int lockFd = -1;
    int pipeFd = -1;
    const bool parsed = std::sscanf(announced, "%d %d", &lockFd, &pipeFd) == 2 && lockFd > 2 && pipeFd > 2 &&
                        lockFd != pipeFd;
    ::unsetenv(descriptorsVariable);
    if (!parsed)
        throw SingleInstanceError(std::string("The start handed over unreadable descriptors (") +
                                  descriptorsVariable + ").");
    const std::string payload = readAll(pipeFd);
    ::close(pipeFd);
    const std::size_t folderEnd = payload.find('\0');
    const std::size_t messageEnd =
        folderEnd == std::string::npos ? folderEnd : payload.find('\0', folderEnd + 1);
    // The lock must be ours already: taking it again on the same open file only confirms it.
    if (messageEnd == std::string::npos || !keepOnExec(lockFd, false) ||
        ::flock(lockFd, LOCK_EX | LOCK_NB) != 0)
        throw SingleInstanceError("The start handed over no instance lock or no message.");
    // Called "corvanelle" in process lists, as the program the user started.
    ::prctl(PR_SET_NAME, "corvanelle", 0, 0, 0);
    return Taken{InstanceLock::adopt(payload.substr(0, folderEnd), lockFd),
                 payload.substr(folderEnd + 1, messageEnd - folderEnd - 1)};
}

} // namespace corvanelle::StartHandOver
