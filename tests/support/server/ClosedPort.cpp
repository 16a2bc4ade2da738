#include "tests/support/server/ClosedPort.h"

#include "CorvanelleCore/files/PlatformError.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvanelle::testing {

ClosedPort::ClosedPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    if (socket_ < 0)
        throw PlatformError::fromErrno("socket", "127.0.0.1");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The error is built before close(), so errno still holds the failing call's code.
        const PlatformError error = PlatformError::fromErrno("bind", "127.0.0.1");
        ::close(socket_);
        throw error;
    }
    port_ = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort() {
    ::close(socket_);
}

std::string ClosedPort::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

} // namespace corvanelle::testing
