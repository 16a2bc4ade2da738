#pragma once

#include <string>

namespace corvanelle::testing {

// A port on 127.0.0.1 that is bound but never listens, so every connection to it is refused
// at once, for as long as this object lives.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string baseURL() const;

private:
    int socket_ = -1;
    int port_ = 0;
};

} // namespace corvanelle::testing
