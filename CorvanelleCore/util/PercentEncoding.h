#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvanelle {

// Every "%" followed by two hexadecimal digits replaced by that byte; none when a "%" is not
// followed by two hexadecimal digits.
std::optional<std::string> percentDecode(std::string_view text);

// As percentDecode, and also none when the result is not valid UTF-8; the text is then meant
// to be used as it was.
std::optional<std::string> removingPercentEncoding(std::string_view text);

} // namespace corvanelle
