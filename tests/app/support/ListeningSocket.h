#pragma once

#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>

namespace corvanelle::testing {

// A local stream socket listening at `path`, as a service offers one; -1 when it cannot be made.
inline int listenAt(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0)
        return -1;
    return fd;
}

} // namespace corvanelle::testing
