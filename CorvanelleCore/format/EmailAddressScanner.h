#pragma once

#include <optional>
#include <string_view>

namespace corvanelle {

// The leftmost match of [A-Za-z0-9._%+'-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,} in the text, as a
// backtracking regular-expression engine finds it (greedy quantifiers), in linear time and
// constant stack: std::regex recurses per character and overflows on long input.
std::optional<std::string_view> firstEmailAddress(std::string_view text);

} // namespace corvanelle
