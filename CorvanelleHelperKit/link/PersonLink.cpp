#include "CorvanelleHelperKit/link/PersonLink.h"

#include "CorvanelleCore/util/PercentEncoding.h"
#include "CorvanelleCore/util/TextTrim.h"
#include "CorvanelleHelperKit/link/LinkHost.h"
#include "CorvanelleHelperKit/link/Uri.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace corvanelle {

namespace {

constexpr std::size_t tokenLength = 43;

// The path's components after decoding, empty ones dropped.
std::vector<std::string> pathComponents(const std::string& decodedPath) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= decodedPath.size()) {
        const auto slash = std::min(decodedPath.find('/', start), decodedPath.size());
        if (slash > start)
            components.push_back(decodedPath.substr(start, slash - start));
        start = slash + 1;
    }
    return components;
}

} // namespace

bool PersonLink::isValidToken(std::string_view candidate) {
    // 43 characters that are each one ASCII letter, digit, "-" or "_" are exactly 43 such bytes.
    return candidate.size() == tokenLength && std::all_of(candidate.begin(), candidate.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
           });
}

std::optional<PersonLink> PersonLink::parse(std::string_view text) {
    auto result = read(text);
    if (auto* link = std::get_if<PersonLink>(&result))
        return std::move(*link);
    return std::nullopt;
}

std::optional<PersonLink::Refusal> PersonLink::refusal(std::string_view text) {
    const auto result = read(text);
    if (const auto* refused = std::get_if<Refusal>(&result))
        return *refused;
    return std::nullopt;
}

std::variant<PersonLink, PersonLink::Refusal> PersonLink::read(std::string_view input) {
    // Each "corvanelle:" wrapper hands its inner link to the next round: a loop, so no depth
    // of wrapping can exhaust the stack.
    std::string text(input);
    while (true) {
        // Trimming steps over ill-formed bytes safely, and the URI syntax admits only ASCII.
        const std::string link(trimWhitespaceAndNewlines(text));
        const auto uri = Uri::parse(link);
        if (!uri)
            return Refusal::notALink;
        std::string scheme = uri->scheme;
        std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });

        if (scheme == "corvanelle") {
            const auto items = uri->query ? queryItems(*uri->query) : std::vector<QueryItem>{};
            const auto item =
                std::find_if(items.begin(), items.end(), [](const QueryItem& i) { return i.name == "link"; });
            if (item == items.end() || !item->value)
                return Refusal::notALink;
            text = *item->value;
            continue;
        }
        if (scheme != "https" && scheme != "http")
            return Refusal::notALink;
        if (!uri->hasAuthority || uri->host.empty())
            return Refusal::notALink;
        const auto path = percentDecode(uri->path);
        if (!path)
            return Refusal::notALink;
        const auto components = pathComponents(*path);
        const auto s = std::find(components.begin(), components.end(), "s");
        if (s == components.end() || s + 1 == components.end() || !isValidToken(*(s + 1)))
            return Refusal::notALink;
        // The server that gets the token is the one the person is shown.
        const auto host = contactableHost(uri->host);
        if (!host)
            return Refusal::unshowableHost;
        if (scheme == "http" && *host != "localhost" && *host != "127.0.0.1")
            return Refusal::notALink;

        std::string baseURL = scheme + "://" + *host;
        if (uri->port && !uri->port->empty())
            baseURL += ":" + std::to_string(std::stoul(*uri->port)); // a number: "0443" is 443
        return PersonLink{std::move(baseURL), link, *(s + 1)};
    }
}

} // namespace corvanelle
