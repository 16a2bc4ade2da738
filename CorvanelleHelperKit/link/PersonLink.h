#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvanelle {

// A personal link the server mailed to the user: which server to register with and the
// person's one-time token.
struct PersonLink {
    std::string baseURL; // scheme (lower case), host as written, port: "https://host:8443"
    std::string link;    // the trimmed link text (the inner link when it came wrapped)
    std::string token;   // 43 characters of A-Z, a-z, 0-9, "-" and "_"

    // None for every text that is not an acceptable link; never throws. An https link to any
    // host, http only to "localhost" or "127.0.0.1" exactly as written, the token right after
    // the first path component "s"; "corvanelle:" URLs are unwrapped through their "link" item.
    static std::optional<PersonLink> parse(std::string_view text);

    friend bool operator==(const PersonLink&, const PersonLink&) = default;

private:
    static bool isValidToken(std::string_view candidate);
};

} // namespace corvanelle
