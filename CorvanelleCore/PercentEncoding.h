#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvanelle {

// Every "%" followed by two hexadecimal digits replaced by that byte. None when a "%" is not
// followed by two hexadecimal digits or the result is not valid UTF-8; the text is then meant
// to be used as it was.
std::optional<std::string> removingPercentEncoding(std::string_view text);

} // namespace corvanelle
