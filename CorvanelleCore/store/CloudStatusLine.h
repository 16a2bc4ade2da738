#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvanelle {

// The line of an iCloud document status tool's output that names Mail's container: the first
// line containing "client:" (case-sensitive), else the first line; lines are split at LF, empty
// ones dropped and none trimmed. None for output without a line. A platform whose status tool
// exists passes its output here; Linux has none, so it never asks.
std::optional<std::string> cloudStatusLine(std::string_view output);

} // namespace corvanelle
