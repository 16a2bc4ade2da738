/*
 * Tests how FetchTimerPlan turns the next fetch time or the poll interval into a timer interval
 * and tolerance, and how timerMilliseconds fits a duration into a timer's int.
 */
#include "Corvanelle/app/FetchTimerPlan.h"

#include "tests/support/server/ManualClock.h"

#include <climits>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;

TEST(FetchTimerPlan, IntervalAndToleranceFromTheNextFetch) {
    const TimePoint now = testing::ManualClock::defaultStart;
    struct Case {
        const char* name;
        std::optional<TimePoint> nextFetchAt;
        std::int64_t pollIntervalSeconds;
        std::chrono::milliseconds interval;
        std::chrono::milliseconds tolerance;
    };
    // From the rows: a due time in the past, or under 30 s ahead, waits 30 s; 31 s ahead waits 31
    // s. With no due time the poll interval is used. Tolerance is a tenth of the interval but at
    // most 900 s, so 3600 s gives 360 s and 86400 s gives 900 s. Intervals are capped at a week,
    // and TimePoint::max and min must not overflow.
    const Case cases[] = {
        {"10 s ahead", now + 10s, 3600, 30s, 3s},
        {"in the past", now - 1h, 3600, 30s, 3s},
        {"none: the default poll interval", std::nullopt, 3600, 3600s, 360s},
        {"none: a day's poll interval", std::nullopt, 86400, 86400s, 900s},
        {"31 s ahead", now + 31s, 3600, 31s, 3100ms},
        {"30 days ahead: a week", now + 24h * 30, 3600, 7 * 24h, 900s},
        {"the end of time", TimePoint::max(), 3600, 7 * 24h, 900s},
        {"the start of time", TimePoint::min(), 3600, 30s, 3s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HelperState state;
        state.nextFetchAt = c.nextFetchAt;
        state.pollIntervalSeconds = c.pollIntervalSeconds;
        const FetchTimerPlan plan = FetchTimerPlan::make(state, now);
        EXPECT_EQ(plan.interval, c.interval);
        EXPECT_EQ(plan.tolerance, c.tolerance);
    }
}

TEST(FetchTimerPlan, TimerMillisecondsAlwaysFitATimer) {
    EXPECT_EQ(timerMilliseconds(7 * 24h), 604'800'000);
    // Thirty days is 2,592,000,000 ms, more than INT_MAX, so it is clamped there.
    EXPECT_EQ(timerMilliseconds(30 * 24h), INT_MAX) << "never wraps to a negative interval";
    // The second argument scales the duration: 1 h times 0.001 is 3600 ms.
    EXPECT_EQ(timerMilliseconds(1h, 0.001), 3600);
    // Zero and negative durations become 1 ms.
    EXPECT_EQ(timerMilliseconds(0ms), 1);
    EXPECT_EQ(timerMilliseconds(-5s), 1);
}

} // namespace
} // namespace corvanelle
