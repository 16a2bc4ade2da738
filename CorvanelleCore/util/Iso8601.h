#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace corvanelle {

// "2024-05-01T09:30:00Z": the internet date-time form in UTC, cut down to the whole second
// (floored, also before 1970). This is how every date is stored in our files.
std::string formatIso8601(std::chrono::system_clock::time_point time);

// Reads "YYYY-MM-DDTHH:MM:SS" followed by "Z" or a "+HH:MM"/"-HH:MM" offset, without fractional
// seconds; none for any other text or an impossible date or time. Dates beyond the clock's range
// are clamped to it.
std::optional<std::chrono::system_clock::time_point> parseIso8601(std::string_view text);
// The same, in whole seconds over the full four-digit year range, without clamping.
std::optional<std::chrono::sys_seconds> parseIso8601Seconds(std::string_view text);

} // namespace corvanelle
