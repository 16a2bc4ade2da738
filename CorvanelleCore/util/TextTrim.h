#pragma once

#include <string_view>

namespace corvanelle {

// The text without leading and trailing white space and line breaks: the Unicode separators
// (Zs, Zl, Zp), TAB, LF, VT, FF, CR and U+0085. Invalid UTF-8 at an end stops the trimming.
std::string_view trimWhitespaceAndNewlines(std::string_view text);

// The text without leading and trailing TAB and Unicode space separators (Zs).
std::string_view trimSpacesAndTabs(std::string_view text);

} // namespace corvanelle
