#include "Corvanelle/app/AppTiming.h"

#include "Corvanelle/app/AppSetup.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;

// The delays of the running application, as its setup gives them (the tests' harness shortens
// them, so only this shows the product's values).
TEST(AppTiming, TheApplicationRunsWithTheProductDelays) {
    const AppTiming timing = productionAppSetup().timing;
    const struct {
        const char* name;
        std::chrono::milliseconds actual;
        std::chrono::milliseconds expected;
    } delays[] = {
        {"sync after waking", timing.wakeDelay, 10s},
        {"sync after Mail quit", timing.mailQuitDelay, 2s},
        {"sync after Mail launched", timing.mailLaunchDelay, 15s},
        {"watcher debounce", timing.watcherDebounce, 3s},
        {"watcher mute after re-arming", timing.watcherMute, 2s},
        {"access poll interval", timing.accessPollInterval, 1500ms},
        {"access poll limit", timing.accessPollLimit, 600s},
    };
    for (const auto& delay : delays)
        EXPECT_EQ(delay.actual, delay.expected) << delay.name;
    EXPECT_EQ(timing.fetchTimerScale, 1.0) << "the fetch timer runs in real time";
}

} // namespace
} // namespace corvanelle
