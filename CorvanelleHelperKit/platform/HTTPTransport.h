#pragma once

#include "CorvanelleCore/util/Bytes.h"
#include "CorvanelleHelperKit/wire/HTTPHeaders.h"

#include <chrono>
#include <optional>
#include <string>

namespace corvanelle {

struct HTTPRequest {
    std::string method;
    std::string url;
    HTTPHeaders headers;
    std::optional<Bytes> body;
    // The longest the server may stay silent; the transport may also apply a shorter limit
    // of its own and an overall deadline.
    std::chrono::seconds timeout{60};
};

struct HTTPResponse {
    int status = 0;
    HTTPHeaders headers;
    Bytes body;
};

// One HTTP request to one answer, synchronously (the engine runs on its own worker thread).
// Redirects are never followed here: a 3xx comes back as it is, and the client decides where
// its requests may go.
class HTTPTransport {
public:
    virtual ~HTTPTransport() = default;

    // Throws when no answer arrived: a HelperAPIError passes through the client unchanged,
    // any other exception becomes HelperAPIError::network with its what() text.
    virtual HTTPResponse send(const HTTPRequest& request) = 0;
};

} // namespace corvanelle
