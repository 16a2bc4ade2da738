#pragma once

#include <chrono>
#include <cmath>
#include <string>

namespace corvanelle::plistdate {

// Property-list dates are seconds since 2001-01-01T00:00:00Z as a double. The XML form names a
// date to the second with a four-digit year, so only whole seconds from 0001-01-01 up to the
// end of 9999 have one.
inline constexpr std::chrono::sys_days epoch{std::chrono::year{2001} / std::chrono::January / 1};

constexpr double secondsBefore(std::chrono::year year) {
    return static_cast<double>((std::chrono::sys_days{year / std::chrono::January / 1} - epoch).count()) *
           86400;
}

inline constexpr double firstIsoSecond = secondsBefore(std::chrono::year{1});
inline constexpr double endIsoSecond = secondsBefore(std::chrono::year{10000});

// Whether the date has an XML form: a whole second within years 0001 to 9999.
inline bool hasIsoForm(double seconds) {
    return seconds >= firstIsoSecond && seconds < endIsoSecond && std::floor(seconds) == seconds;
}

// "YYYY-MM-DDTHH:MM:SSZ" of the whole second at or before the date; only for dates at or after
// firstIsoSecond and before endIsoSecond (else std::invalid_argument).
std::string isoText(double seconds);

} // namespace corvanelle::plistdate
