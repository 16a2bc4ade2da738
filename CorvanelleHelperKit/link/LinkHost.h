#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvanelle {

// The host of a link as it will be contacted and shown: an ASCII DNS name (letters, digits
// and inner hyphens, labels of 1 to 63 characters; international names only in their "xn--"
// form), an IPv4 address in its plain dotted form, or an IPv6 address in brackets (written
// back in its canonical form). None for everything else (percent escapes, control
// characters, empty labels, numeric forms a resolver would read as another address, zone
// identifiers), since what a person is shown must be the server that gets the token.
std::optional<std::string> contactableHost(std::string_view host);

} // namespace corvanelle
