#pragma once

#include "CorvanelleHelperKit/engine/HelperState.h"
#include "CorvanelleHelperKit/wire/ServerTime.h"

#include <chrono>

namespace corvanelle {

// When the fetch timer fires, worked out from the engine's state.
struct FetchTimerPlan {
    // Until the next fetch time, never under 30 s nor over 7 days (a timer takes a 32-bit
    // count of milliseconds, so a longer interval would wrap and never fire).
    std::chrono::milliseconds interval;
    // How much later the system may fire it: 10 % of the interval, at most 900 s.
    std::chrono::milliseconds tolerance;

    static constexpr std::chrono::milliseconds shortest{30'000};
    static constexpr std::chrono::milliseconds longest{7LL * 24 * 3600 * 1000};

    // The next fetch time is the state's nextFetchAt, or now + its poll interval.
    static FetchTimerPlan make(const HelperState& state, TimePoint now);
};

// `interval` scaled by `scale` for arming a QTimer: at least 1 ms, at most what an int holds.
int timerMilliseconds(std::chrono::milliseconds interval, double scale = 1.0);

} // namespace corvanelle
