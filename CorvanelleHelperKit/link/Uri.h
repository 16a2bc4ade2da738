#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanelle {

// An absolute URI split into its parts as written (RFC 3986), nothing decoded and no case
// changed. Only the generic syntax is checked: the characters each part may hold, well-formed
// percent escapes and a port of at most 65535.
struct Uri {
    std::string scheme;
    bool hasAuthority = false;
    std::optional<std::string> userinfo;
    std::string host;                // IP literals keep their brackets
    std::optional<std::string> port; // the digits, possibly none ("host:")
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // None for a relative reference or any text that breaks the syntax.
    static std::optional<Uri> parse(std::string_view text);

    // The target of `reference` (absolute or relative, as a Location field may hold it) read
    // against this URI, with "." and ".." segments removed. None when it breaks the syntax.
    std::optional<Uri> resolve(std::string_view reference) const;
};

// One "name=value" item of a query; an item without "=" has no value.
struct QueryItem {
    std::string name;
    std::optional<std::string> value;
};

// The query split on "&", each item split at its first "=", names and values decoded
// ("+" stays a plus sign). Items whose escapes are malformed are left out.
std::vector<QueryItem> queryItems(std::string_view query);

} // namespace corvanelle
