#pragma once

#include <string>
#include <string_view>

namespace corvanelle {

// Each CR LF pair as a single LF (one pass: CR CR LF leaves CR LF).
std::string crLfToLf(std::string_view text);

} // namespace corvanelle
