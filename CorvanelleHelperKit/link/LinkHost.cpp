/*
 * Accepts a host only in a single spelling: a bracketed IPv6 address in inet_ntop's canonical
 * form, a plain dotted quad, or a letters-digits-hyphens name returned as given. Whether the last
 * label is numeric decides whether the host is read as an address or as a name.
 */
#include "CorvanelleHelperKit/link/LinkHost.h"

#include <algorithm>
#include <arpa/inet.h>
#include <vector>

namespace corvanelle {

namespace {

constexpr std::size_t maxNameLength = 253;
constexpr std::size_t maxLabelLength = 63;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isLetterOrDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Splits at every dot and keeps empty parts: "a..b" gives "a", "", "b", and a trailing dot gives
// an empty last label.
std::vector<std::string_view> labels(std::string_view host) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto dot = host.find('.');
        parts.push_back(host.substr(0, dot));
        if (dot == std::string_view::npos)
            return parts;
        host.remove_prefix(dot + 1);
    }
}

// Rejects empty labels, labels over 63 characters and labels with a leading or trailing hyphen.
bool isLdhLabel(std::string_view label) {
    return !label.empty() && label.size() <= maxLabelLength && isLetterOrDigit(label.front()) &&
           isLetterOrDigit(label.back()) &&
           std::all_of(label.begin(), label.end(), [](char c) { return isLetterOrDigit(c) || c == '-'; });
}

// A last label that URL parsers and resolvers read as a number ("1", "0x7f") makes the whole
// host an IPv4 address in one of its many spellings ("127.1", "0x7f.1", "2130706433").
bool looksNumeric(std::string_view label) {
    // "0x" alone has no digits after the prefix, yet all_of over an empty range is true, so it
    // counts as numeric.
    if (label.starts_with("0x") || label.starts_with("0X"))
        return std::all_of(label.begin() + 2, label.end(), isHexDigit);
    // An empty label also counts as numeric, so "example." goes down the address path and fails
    // there.
    return std::all_of(label.begin(), label.end(), isDigit);
}

// Four decimal parts of 0 to 255 without leading zeros: the one spelling every reader agrees on.
bool isDottedQuad(const std::vector<std::string_view>& parts) {
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](std::string_view part) {
               // The size limit is tested before stoi, so stoi never sees more than three digits;
               // "01" and "256" both fail.
               if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), isDigit) ||
                   (part.size() > 1 && part.front() == '0'))
                   return false;
               return std::stoi(std::string(part)) <= 255;
           });
}

std::optional<std::string> canonicalIPv6(std::string_view literal) {
    // The caller guarantees the brackets and a length above 2.
    const std::string address(literal.substr(1, literal.size() - 2));
    in6_addr bytes{};
    // Anything inet_pton does not accept as an IPv6 address, including text with a zone
    // identifier, gives none.
    if (inet_pton(AF_INET6, address.c_str(), &bytes) != 1)
        return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET6, &bytes, text, sizeof text))
        return std::nullopt;
    // inet_ntop writes the compressed lower-case form, so "[0:0:0:0:0:0:0:1]" comes back as
    // "[::1]".
    return "[" + std::string(text) + "]";
}

} // namespace

std::optional<std::string> contactableHost(std::string_view host) {
    // Bracketed hosts are tested first and skip the name length limit. "[]" is too short to match
    // and is refused as a name.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return canonicalIPv6(host);
    if (host.empty() || host.size() > maxNameLength)
        return std::nullopt;
    const auto parts = labels(host);
    if (looksNumeric(parts.back()))
        return isDottedQuad(parts) ? std::optional<std::string>(host) : std::nullopt;
    if (!std::all_of(parts.begin(), parts.end(), isLdhLabel))
        return std::nullopt;
    // A name is returned exactly as given, its letter case included.
    return std::string(host);
}

} // namespace corvanelle
