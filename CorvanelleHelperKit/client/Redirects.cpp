#include "CorvanelleHelperKit/client/Redirects.h"

#include "CorvanelleHelperKit/client/HelperAPIError.h"
#include "CorvanelleHelperKit/wire/HTTPHeaders.h"

namespace corvanelle::Redirects {

namespace {

std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// The port a URL reaches: the one written, else its scheme's default (none for other schemes).
std::string effectivePort(const Uri& uri) {
    if (uri.port && !uri.port->empty())
        return std::to_string(std::stoul(*uri.port)); // "0443" is 443
    const std::string scheme = lowered(uri.scheme);
    return scheme == "https" ? "443" : scheme == "http" ? "80" : "";
}

// Scheme and host compare without regard to case, ports by number.
bool sameOrigin(const Uri& a, const Uri& b) {
    return a.hasAuthority && b.hasAuthority && equalsIgnoringCase(a.scheme, b.scheme) &&
           equalsIgnoringCase(a.host, b.host) && effectivePort(a) == effectivePort(b);
}

// "scheme://host:port" as written in the URL; never its path or query, which may hold secrets.
std::string originText(const Uri& uri) {
    if (!uri.hasAuthority)
        return lowered(uri.scheme) + ":";
    const bool hasPort = uri.port && !uri.port->empty();
    return lowered(uri.scheme) + "://" + uri.host + (hasPort ? ":" + *uri.port : "");
}

} // namespace

bool isFollowable(const HTTPResponse& response) {
    switch (response.status) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        return response.headers.get("Location").has_value();
    default:
        return false;
    }
}

HTTPRequest follow(const HTTPRequest& request, const HTTPResponse& redirect, const Uri& origin) {
    const auto current = Uri::parse(request.url);
    const auto location = redirect.headers.get("Location");
    const auto target = current && location ? current->resolve(*location) : std::nullopt;
    if (!target)
        throw HelperAPIError::invalidResponse("the redirect's Location is not a URL");
    if (!sameOrigin(*target, origin))
        throw HelperAPIError::crossOriginRedirect(redirect.status, originText(*target));

    HTTPRequest next = request;
    // Built from the origin checked, so what is sent is what was compared (no user name, no
    // fragment).
    next.url = originText(origin) + (target->path.empty() ? "/" : target->path) +
               (target->query ? "?" + *target->query : "");
    const bool becomesGet = redirect.status == 303 ||
                            ((redirect.status == 301 || redirect.status == 302) && request.method == "POST");
    if (becomesGet && request.method != "HEAD") {
        next.method = "GET";
        next.body.reset();
        next.headers.remove("Content-Type");
    }
    return next;
}

} // namespace corvanelle::Redirects
