/*
 * Builds the client's error values. Each factory hands its kind and payload to the one private
 * constructor, which fills only the fields that kind uses and composes once the text that what()
 * returns. The text is never changed afterwards, so the pointer from what() lasts as long as the
 * object. isTransient and equality read those same fields.
 */
#include "CorvanelleHelperKit/client/HelperAPIError.h"

namespace corvanelle {

HelperAPIError::HelperAPIError(Kind kind, int status, std::string code, std::optional<double> retryAfter,
                               std::string message)
    : kind_(kind), status_(status), code_(std::move(code)), retryAfter_(retryAfter),
      message_(std::move(message)) {
    // Every Kind sets a description, so what() never returns an empty text for a constructed
    // error.
    switch (kind_) {
    case Kind::server:
        // Example: server(503, "busy", …) gives "The server answered with status 503 (busy)."
        description_ = "The server answered with status " + std::to_string(status_) + " (" + code_ + ").";
        break;
    case Kind::network:
        description_ = "The server could not be reached: " + message_;
        break;
    case Kind::invalidResponse:
        description_ = "The server's answer could not be read: " + message_;
        break;
    case Kind::crossOriginRedirect:
        // Here message_ holds the origin text the redirect pointed to, not the full target URL.
        description_ = "The server redirected the request to another origin (" + message_ + ") with status " +
                       std::to_string(status_) + "; the redirect was not followed.";
        break;
    }
}

HelperAPIError HelperAPIError::server(int status, std::string code, std::optional<double> retryAfter) {
    return HelperAPIError(Kind::server, status, std::move(code), retryAfter, {});
}

HelperAPIError HelperAPIError::network(std::string message) {
    // Kinds without a status carry 0 and an empty code, so two network errors compare equal when
    // their messages match.
    return HelperAPIError(Kind::network, 0, {}, std::nullopt, std::move(message));
}

HelperAPIError HelperAPIError::invalidResponse(std::string message) {
    return HelperAPIError(Kind::invalidResponse, 0, {}, std::nullopt, std::move(message));
}

HelperAPIError HelperAPIError::crossOriginRedirect(int status, std::string target) {
    return HelperAPIError(Kind::crossOriginRedirect, status, {}, std::nullopt, std::move(target));
}

bool HelperAPIError::isTransient() const noexcept {
    switch (kind_) {
    case Kind::network:
    case Kind::invalidResponse:
        return true;
    case Kind::crossOriginRedirect:
        return false;
    case Kind::server:
        break;
    }
    // A server answer is transient only for 429 or a status of 500 and above; 401, 404 and other
    // 4xx statuses are not.
    return status_ == 429 || status_ >= 500;
}

bool operator==(const HelperAPIError& a, const HelperAPIError& b) {
    if (a.kind_ != b.kind_ || a.status_ != b.status_ || a.code_ != b.code_ || a.message_ != b.message_)
        return false;
    if (a.retryAfter_.has_value() != b.retryAfter_.has_value())
        return false;
    // Two absent delays are equal; present ones use plain double comparison, so a NaN delay is
    // unequal even to itself.
    return !a.retryAfter_ || *a.retryAfter_ == *b.retryAfter_; // NaN != NaN
}

} // namespace corvanelle
