/*
 * Opens a stream to the journal's socket, falling back to /dev/null. takeOverStandardStreams opens
 * two such descriptors, one per priority, and moves them onto standard output and error with dup2.
 */
#include "Corvanelle/linux/DesktopLog.h"

#include "Corvanelle/linux/DescriptorIo.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvanelle::DesktopLog {

namespace {

int openJournal(const std::filesystem::path& socket, std::string_view identifier, int priority) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket.string();
    // A path that doesn't fit sun_path with its terminating NUL is treated like an absent journal.
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The stream's header: identifier, unit id (none), priority, level prefix, and whether to
    // forward to syslog, the kernel log and the console.
    const std::string header = std::string(identifier) + "\n\n" + std::to_string(priority) + "\n0\n0\n0\n0\n";
    // The read side is shut, as nothing is read from the journal; any failed step closes the
    // socket, so open falls back to /dev/null.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::shutdown(fd, SHUT_RD) != 0 || !DescriptorIo::writeAll(fd, header)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void replace(int target, int fd) {
    // A failed open (-1) leaves the stream as it was; the copy made by dup2 does not carry
    // close-on-exec, so the replaced stream survives exec.
    if (fd >= 0 && fd != target)
        ::dup2(fd, target);
}

} // namespace

int open(const std::filesystem::path& socket, std::string_view identifier, int priority) {
    const int journal = openJournal(socket, identifier, priority);
    return journal >= 0 ? journal : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
}

void takeOverStandardStreams(const std::filesystem::path& socket) {
    // Buffered stdio output is flushed first so it reaches the old destinations rather than the
    // log.
    std::fflush(nullptr);
    const int output = open(socket, "corvanelle", infoPriority);
    const int errors = open(socket, "corvanelle", warningPriority);
    replace(STDOUT_FILENO, output);
    replace(STDERR_FILENO, errors);
    // Descriptors numbered 0 to 2 are not closed, since such a number is itself a standard stream.
    for (const int fd : {output, errors})
        if (fd > STDERR_FILENO)
            ::close(fd);
}

} // namespace corvanelle::DesktopLog
