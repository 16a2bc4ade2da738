#pragma once

#include <chrono>

namespace corvanelle {

// The model's fixed delays. The product uses these values; tests shorten them so that the
// triggers can be driven in real time.
struct AppTiming {
    std::chrono::milliseconds wakeDelay{10'000};
    std::chrono::milliseconds mailQuitDelay{2'000};
    std::chrono::milliseconds mailLaunchDelay{15'000};
    std::chrono::milliseconds watcherDebounce{3'000};
    // Changes this soon after the watcher is re-pointed are the program's own writes.
    std::chrono::milliseconds watcherMute{2'000};
    std::chrono::milliseconds accessPollInterval{1'500};
    std::chrono::milliseconds accessPollLimit{600'000};
    std::chrono::milliseconds mailPollInterval{2'000};
    // Real time per unit of fetch-timer time: 1 in the product; a test that must see a timer of
    // days fire makes it small.
    double fetchTimerScale = 1.0;
};

} // namespace corvanelle
