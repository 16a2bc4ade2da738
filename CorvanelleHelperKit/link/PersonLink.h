#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvanelle {

// A personal link the server mailed to the user: which server to register with and the
// person's one-time token.
struct PersonLink {
    std::string baseURL; // scheme (lower case), host as written, port: "https://host:8443"
    std::string link;    // the trimmed link text (the inner link when it came wrapped)
    std::string token;   // 43 characters of A-Z, a-z, 0-9, "-" and "_"

    // Why a text is no acceptable link.
    enum class Refusal {
        notALink,       // no http(s) link with a token where it belongs
        unshowableHost, // its server is not written as a plain name or address (see LinkHost.h)
    };

    // None for every text that is not an acceptable link; never throws. An https link to a
    // host that can be shown as it is contacted, http only to "localhost" or "127.0.0.1"
    // exactly as written, the token right after the first path component "s"; "corvanelle:"
    // URLs are unwrapped through their "link" item.
    static std::optional<PersonLink> parse(std::string_view text);
    // Why parse() refuses `text`; none when it accepts it.
    static std::optional<Refusal> refusal(std::string_view text);

    friend bool operator==(const PersonLink&, const PersonLink&) = default;

private:
    static std::variant<PersonLink, Refusal> read(std::string_view text);
    static bool isValidToken(std::string_view candidate);
};

} // namespace corvanelle
