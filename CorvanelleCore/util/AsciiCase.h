#pragma once

#include <string>
#include <string_view>

namespace corvanelle {

// Case-insensitive matching that folds ASCII letters only; every other byte matches itself.
std::string asciiLowercased(std::string_view text);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
// Position of the first match at or after `from`, or npos.
std::size_t findIgnoringAsciiCase(std::string_view text, std::string_view needle, std::size_t from = 0);

} // namespace corvanelle
