/*
 * Splits absolute URI text into scheme, authority parts, path, query and fragment, checks each
 * part's characters against a byte table of RFC 3986 classes, and resolves references against a
 * base URI. parse takes off the fragment first, then the query, then an authority introduced by
 * "//", so a "?" or "#" inside a later part never splits an earlier one; whatever remains is the
 * path. resolve reuses parse by putting the base's scheme in front of a relative reference, then
 * merges the parts and removes dot segments. queryItems works separately, on a query string that
 * parse has already taken out.
 */
#include "CorvanelleHelperKit/link/Uri.h"

#include "CorvanelleCore/util/HexDigits.h"
#include "CorvanelleCore/util/PercentEncoding.h"

namespace corvanelle {

namespace {

constexpr bool isAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Character classes as bit masks, looked up per byte: the splitter runs once for every level
// of a wrapped link, so it has to be cheap.
enum : unsigned char { plainChar = 1, colonChar = 2, atChar = 4, slashChar = 8, questionChar = 16 };

// Built at compile time. Each unreserved or sub-delimiter byte gets plainChar and the four
// delimiters get their own bits. Every other byte stays 0, including '%', '#', '[' and all bytes
// from 128 up, so allowed refuses it unless its class is passed in.
struct CharTable {
    unsigned char bits[256] = {};
    constexpr CharTable() {
        for (int c = 0; c < 256; ++c) {
            const char ch = char(c);
            if (isUnreserved(ch) ||
                (ch != '\0' && std::string_view("!$&'()*+,;=").find(ch) != std::string_view::npos))
                bits[c] = plainChar;
        }
        bits[int(':')] = colonChar;
        bits[int('@')] = atChar;
        bits[int('/')] = slashChar;
        bits[int('?')] = questionChar;
    }
};
constexpr CharTable table;

// True when every character is unreserved, a sub-delimiter, one of the classes in `extra`, or
// part of a well-formed percent escape.
bool allowed(std::string_view text, unsigned char extra) {
    const unsigned char accepted = plainChar | extra;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // An escape needs two hex digits after the '%'. In "a%4" the value i+2 equals the
            // size, so the text is refused; "%41" passes, and the loop skips both digits.
            if (i + 2 >= text.size() || hexDigitValue(text[i + 1]) < 0 || hexDigitValue(text[i + 2]) < 0)
                return false;
            i += 2;
        } else if ((table.bits[static_cast<unsigned char>(c)] & accepted) == 0) {
            return false;
        }
    }
    return true;
}

bool validScheme(std::string_view s) {
    if (s.empty() || !isAlpha(s[0]))
        return false;
    for (char c : s)
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

// Fills the userinfo, host and port of `uri` from the text between "//" and the path. On false the
// caller drops the whole uri, so fields written before a failure do not matter.
bool splitAuthority(std::string_view authority, Uri& uri) {
    // The first '@' ends the userinfo, which may hold ':' (as in "user:pass@host") but nothing
    // else outside the plain class.
    const auto at = authority.find('@');
    if (at != std::string_view::npos) {
        const auto userinfo = authority.substr(0, at);
        if (!allowed(userinfo, colonChar))
            return false;
        uri.userinfo = std::string(userinfo);
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority, port;
    bool hasPort = false;
    // A bracketed IP literal may hold ':' itself, so its port can only follow the closing ']'.
    // "[::1]:8080" gives host "[::1]" and port "8080", while "[::1]x" is refused.
    if (!authority.empty() && authority[0] == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos || !allowed(authority.substr(1, close - 1), colonChar))
            return false;
        host = authority.substr(0, close + 1);
        const auto rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':')
                return false;
            hasPort = true;
            port = rest.substr(1);
        }
    } else {
        // Otherwise the last ':' starts the port. The host is then checked with no extra class, so
        // "a:b:80" fails on the ':' left in "a:b".
        const auto colon = authority.rfind(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            hasPort = true;
            port = authority.substr(colon + 1);
        }
        if (!allowed(host, 0))
            return false;
    }
    // Only digits are accepted, up to 65535, checked after each digit, so "65536" fails at its
    // last digit and a long run stops early. An empty port, as in "host:", passes the loop and is
    // kept as an empty string.
    if (hasPort) {
        unsigned long value = 0;
        for (char c : port) {
            if (!isDigit(c))
                return false;
            value = value * 10 + unsigned(c - '0');
            if (value > 65535)
                return false;
        }
        uri.port = std::string(port);
    }
    uri.host = std::string(host);
    return true;
}

// The path with its "." and ".." segments worked out, as reference resolution needs them.
std::string removeDotSegments(std::string_view input) {
    std::string output;
    // Cuts the output back to before its last '/', or to empty when it has none, which drops the
    // segment that a ".." refers to.
    const auto dropLastSegment = [&output] {
        const auto slash = output.rfind('/');
        output.erase(slash == std::string::npos ? 0 : slash);
    };
    // Each pass either consumes a leading dot pattern or moves one segment, with its leading '/',
    // into the output. "/a/b/../c" gives "/a", then "/a/b"; then "/../c" becomes "/c" and drops
    // "/b", ending as "/a/c".
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {
            input.remove_prefix(3);
            dropLastSegment();
        } else if (input == "/..") {
            input = "/";
            dropLastSegment();
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // Searching from position 1 keeps a leading '/' with the segment it introduces.
            const auto next = input.find('/', 1);
            output += input.substr(0, next);
            input = next == std::string_view::npos ? std::string_view() : input.substr(next);
        }
    }
    return output;
}

} // namespace

std::optional<Uri> Uri::resolve(std::string_view reference) const {
    // A reference is absolute only when a valid scheme ends at the first ':' before any '/', '?'
    // or '#'. "mailto:x" is absolute, while "./a:b" and "?x:y" are relative.
    const auto end = reference.find_first_of(":/?#");
    const bool absolute =
        end != std::string_view::npos && reference[end] == ':' && validScheme(reference.substr(0, end));
    // A relative reference is split like an absolute one under this URI's scheme.
    auto target = parse(absolute ? std::string(reference) : scheme + ":" + std::string(reference));
    if (!target)
        return std::nullopt;
    if (absolute) {
        target->path = removeDotSegments(target->path);
        return target;
    }
    // The base supplies every part the reference leaves out. The fragment always comes from the
    // reference, so an empty reference drops the base's fragment.
    Uri result = *this;
    result.fragment = std::move(target->fragment);
    if (target->hasAuthority) {
        result.hasAuthority = true;
        result.userinfo = std::move(target->userinfo);
        result.host = std::move(target->host);
        result.port = std::move(target->port);
        result.path = removeDotSegments(target->path);
        result.query = std::move(target->query);
    } else if (target->path.empty()) {
        if (target->query)
            result.query = std::move(target->query);
    } else {
        if (target->path.front() == '/') {
            result.path = removeDotSegments(target->path);
        } else {
            // Merged with this path up to its last "/" (an authority with no path counts as "/").
            const auto slash = path.rfind('/');
            const std::string base =
                slash == std::string::npos ? (hasAuthority ? "/" : "") : path.substr(0, slash + 1);
            result.path = removeDotSegments(base + target->path);
        }
        result.query = std::move(target->query);
    }
    return result;
}

std::optional<Uri> Uri::parse(std::string_view text) {
    Uri uri;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || !validScheme(text.substr(0, colon)))
        return std::nullopt;
    uri.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);

    // The fragment is taken first, since '#' ends everything before it; a '?' or '/' inside it
    // stays in the fragment.
    const auto hash = rest.find('#');
    if (hash != std::string_view::npos) {
        const auto fragment = rest.substr(hash + 1);
        if (!allowed(fragment, colonChar | atChar | slashChar | questionChar))
            return std::nullopt;
        uri.fragment = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    const auto question = rest.find('?');
    if (question != std::string_view::npos) {
        const auto query = rest.substr(question + 1);
        if (!allowed(query, colonChar | atChar | slashChar | questionChar))
            return std::nullopt;
        uri.query = std::string(query);
        rest = rest.substr(0, question);
    }
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        if (!splitAuthority(rest.substr(0, slash), uri))
            return std::nullopt;
        uri.hasAuthority = true;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    // The path may hold ':', '@' and '/'; it cannot hold a '?' or '#', since both were cut off
    // above.
    if (!allowed(rest, colonChar | atChar | slashChar))
        return std::nullopt;
    uri.path = std::string(rest);
    return uri;
}

std::vector<QueryItem> queryItems(std::string_view query) {
    std::vector<QueryItem> items;
    // Every piece between '&' signs is handled, empty pieces included. A piece is dropped only
    // when decoding its name or its value fails.
    while (true) {
        const auto amp = query.find('&');
        const auto item = query.substr(0, amp);
        // Only the first '=' splits, so "k=a=b" has the value "a=b"; "k=" has an empty value, and
        // "k" has none.
        const auto eq = item.find('=');
        auto name = percentDecode(item.substr(0, eq));
        std::optional<std::string> value;
        bool ok = name.has_value();
        if (eq != std::string_view::npos) {
            value = percentDecode(item.substr(eq + 1));
            ok = ok && value.has_value();
        }
        if (ok)
            items.push_back({std::move(*name), std::move(value)});
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return items;
}

} // namespace corvanelle
