/*
 * Both loops retry a call interrupted by EINTR; writeAll reports any other failure, while readUpTo
 * ends the input there.
 */
#include "Corvanelle/linux/DescriptorIo.h"

#include <cerrno>
#include <unistd.h>

namespace corvanelle::DescriptorIo {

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

std::string readUpTo(int fd, std::size_t limit) {
    std::string bytes;
    char chunk[4096];
    // Checked before each read, so one chunk can overshoot the limit: with limit 10, a first read
    // of 4096 bytes stops the loop at 4096.
    while (bytes.size() <= limit) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

} // namespace corvanelle::DescriptorIo
