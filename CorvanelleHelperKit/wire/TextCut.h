#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvanelle {

// The first `count` user-perceived characters (extended grapheme clusters) of a UTF-8 text;
// a shorter text comes back whole. Invalid UTF-8 is repaired first (U+FFFD), so the result is
// always valid UTF-8.
std::string prefixCharacters(std::string_view text, std::size_t count);

} // namespace corvanelle
