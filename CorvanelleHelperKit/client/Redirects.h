#pragma once

#include "CorvanelleHelperKit/link/Uri.h"
#include "CorvanelleHelperKit/platform/HTTPTransport.h"

// Redirects are followed as the platform's URL loading follows them, but only within the
// server's own origin (scheme, host and port): every request may carry the device token.
namespace corvanelle::Redirects {

// How many redirects one request may follow; the next one fails.
inline constexpr int maxFollowed = 5;

// A 301, 302, 303, 307 or 308 answer that names where to go (a Location field).
bool isFollowable(const HTTPResponse& response);

// The request that follows `redirect`, an answer to `request` that isFollowable: its Location
// read against the request's URL; 303, and 301 or 302 to a POST, become a GET without a body;
// 307 and 308 keep the method and body; every other header field is kept, Authorization too.
// Throws HelperAPIError::crossOriginRedirect when the target's origin is not `origin`'s, and
// HelperAPIError::invalidResponse when the Location or the request's URL is no URL.
HTTPRequest follow(const HTTPRequest& request, const HTTPResponse& redirect, const Uri& origin);

} // namespace corvanelle::Redirects
