#pragma once

#include <exception>
#include <optional>
#include <string>

namespace corvanelle {

// Every failure of the server client.
class HelperAPIError : public std::exception {
public:
    enum class Kind {
        server,          // an answer with a status the operation does not accept
        network,         // the request could not be carried out
        invalidResponse, // the answer could not be used
        // the server redirected to another origin; not followed, so the device token stays
        // with the server it was given to
        crossOriginRedirect,
    };

    // `retryAfter`: seconds from the answer's Retry-After header, already limited to a week.
    static HelperAPIError server(int status, std::string code, std::optional<double> retryAfter);
    static HelperAPIError network(std::string message);
    static HelperAPIError invalidResponse(std::string message);
    // `status`: the redirect's status; `target`: the origin it pointed to.
    static HelperAPIError crossOriginRedirect(int status, std::string target);

    Kind kind() const noexcept { return kind_; }
    int status() const noexcept { return status_; }            // server, crossOriginRedirect; else 0
    const std::string& code() const noexcept { return code_; } // server only
    // network, invalidResponse; the refused origin for crossOriginRedirect
    const std::string& message() const noexcept { return message_; }
    std::optional<double> retryAfter() const noexcept { return retryAfter_; }

    bool isUnauthorized() const noexcept { return kind_ == Kind::server && status_ == 401; }
    // Worth retrying later: no connection, an unusable answer, 429 or a 5xx status. A redirect
    // to another origin is not: the server's address has to change first.
    bool isTransient() const noexcept;

    const char* what() const noexcept override { return description_.c_str(); }

    // Same case and payload; delays compare by value (not-a-number equals nothing).
    friend bool operator==(const HelperAPIError& a, const HelperAPIError& b);

private:
    HelperAPIError(Kind kind, int status, std::string code, std::optional<double> retryAfter,
                   std::string message);

    Kind kind_;
    int status_;
    std::string code_;
    std::optional<double> retryAfter_;
    std::string message_;
    std::string description_;
};

} // namespace corvanelle
