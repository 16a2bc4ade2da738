#pragma once

#include <string>
#include <string_view>

namespace corvanelle {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// The bytes as UTF-8, each maximal invalid subpart replaced by U+FFFD.
std::string repairUtf8(std::string_view bytes);

// ISO 8859-1 bytes as UTF-8 text (every byte is a character).
std::string latin1ToUtf8(std::string_view bytes);

} // namespace corvanelle
