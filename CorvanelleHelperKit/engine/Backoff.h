#pragma once

#include <cstdint>
#include <optional>

// How long the engine waits before fetching again after consecutive transient failures.
namespace corvanelle::Backoff {

inline constexpr double baseSeconds = 60;
inline constexpr double capSeconds = 3600;
inline constexpr double minJitter = 0.8;
inline constexpr double maxJitter = 1.2;

// The delay after the `failures`-th consecutive transient failure: 60 s doubling with each
// failure, capped at an hour, scaled by `jitter`, and never shorter than the server's
// Retry-After (limited to a week). Finite for every input.
double delaySeconds(std::int64_t failures, double jitter, std::optional<double> retryAfter);

// A fresh factor, uniform over [minJitter, maxJitter].
double randomJitter();

} // namespace corvanelle::Backoff
