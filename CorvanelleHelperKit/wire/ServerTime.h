#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace corvanelle {

using TimePoint = std::chrono::system_clock::time_point;

// The engine reads the time only through one of these, so tests can set it.
using Clock = std::function<TimePoint()>;

// No delay or interval the server names (or a file read back) waits longer than a week:
// a hostile or broken server cannot park a computer for ever.
inline constexpr std::int64_t maxServerDelaySeconds = 7 * 24 * 60 * 60;

// An interval in whole seconds, at most a week (the engine raises small ones itself).
std::int64_t clampServerInterval(std::int64_t seconds);

// A delay in seconds, finite and within a week either way (not-a-number reads as 0).
double clampServerDelay(double seconds);

// `time` moved by `seconds`, stopping at the ends of TimePoint instead of overflowing.
// Not-a-number moves nothing.
TimePoint addSeconds(TimePoint time, double seconds);

} // namespace corvanelle
