#pragma once

#include "CorvanelleHelperKit/platform/HTTPTransport.h"

#include <chrono>
#include <cstddef>
#include <stdexcept>

namespace corvanelle {

// A request that produced no answer: no connection, a time-out, a TLS failure. The text is
// libcurl's description and never holds header values.
class TransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The production transport, on libcurl. Only http and https; TLS peers are verified;
// redirects come back as answers (the client decides which to follow); nothing is logged.
class CurlTransport : public HTTPTransport {
public:
    struct Options {
        // The longest the server may stay silent (whole seconds, at least 1), also the longest
        // a connection may take; a request's own, shorter time-out wins.
        std::chrono::seconds idleTimeout{30};
        // The whole request, however steadily the server trickles.
        std::chrono::milliseconds deadline{120'000};
        // Larger answers are refused (HelperAPIError::invalidResponse); the header fields
        // together get an eighth of it.
        std::size_t maxBodyBytes = 8 * 1024 * 1024;
    };

    CurlTransport();
    explicit CurlTransport(Options options);

    // Throws TransportError when no answer arrived and HelperAPIError::invalidResponse for an
    // answer over the size limit.
    HTTPResponse send(const HTTPRequest& request) override;

private:
    Options options_;
};

} // namespace corvanelle
