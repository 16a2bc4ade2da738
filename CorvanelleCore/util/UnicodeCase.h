#pragma once

#include <string>
#include <string_view>

namespace corvanelle {

// The text in lower case by Unicode's full, locale-independent case mapping ("MÜLLER" gives
// "müller"). Text that is not valid UTF-8 has only its ASCII letters lowered.
std::string unicodeLowercased(std::string_view utf8);

} // namespace corvanelle
