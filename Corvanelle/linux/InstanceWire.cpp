/*
 * Builds and reads the 4-byte big-endian length header of a frame and checks a connected peer's
 * uid; a 5-byte message gets the header 00 00 00 05.
 */
#include "Corvanelle/linux/InstanceWire.h"

#include <sys/socket.h>
#include <unistd.h>

namespace corvanelle::InstanceWire {

std::string frame(std::string_view message) {
    const auto length = static_cast<std::uint32_t>(message.size());
    std::string bytes{static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                      static_cast<char>(length >> 8), static_cast<char>(length)};
    return bytes.append(message);
}

std::uint32_t announcedLength(const char* header) {
    const auto byte = [&](int i) {
        // Going through unsigned char makes a byte such as 0x80 add 128 rather than a
        // sign-extended value; header bytes 00 00 01 02 give 258.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(header[i]));
    };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

bool peerIsUs(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // A failed getsockopt counts as not us.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::getuid();
}

} // namespace corvanelle::InstanceWire
