/*
 * Checks that RelativeTime::describe words the gap between a moment and a fixed "now" in the
 * largest whole unit, in both the past and the future.
 */
#include "Corvanelle/ui/RelativeTime.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

TEST(RelativeTime, WordsTheLargestWholeUnitInThePastAndFuture) {
    using std::chrono::seconds;
    // A fixed instant keeps every expected phrase independent of the real clock.
    const TimePoint now(seconds(1'800'000'000));
    const struct {
        long long offset; // seconds before now; negative for the future
        const char* text;
    } rows[] = {
        {0, "now"},
        {1, "1 second ago"},
        {59, "59 seconds ago"},
        {60, "1 minute ago"},
        {125, "2 minutes ago"},
        {3600, "1 hour ago"},
        {86399, "23 hours ago"},
        {86400, "yesterday"},
        {3 * 86400, "3 days ago"},
        {14 * 86400, "2 weeks ago"},
        {61 * 86400, "2 months ago"},
        {800 * 86400, "2 years ago"},
        {-120, "in 2 minutes"},
        {-86400, "tomorrow"},
    };
    for (const auto& row : rows) {
        // Counts are whole units rounded down: 125 s gives "2 minutes", 86399 s gives "23 hours",
        // and a full 86400 s gives "yesterday". Streaming the offset names the failing row.
        EXPECT_EQ(RelativeTime::describe(now - seconds(row.offset), now), QString::fromUtf8(row.text))
            << row.offset;
    }
}

TEST(RelativeTime, ExtremeTimesDoNotOverflow) {
    // The span from min to max does not fit in the duration type, so only the unit word and
    // direction are checked, not the count.
    EXPECT_TRUE(RelativeTime::describe(TimePoint::min(), TimePoint::max()).endsWith("years ago"));
    EXPECT_TRUE(RelativeTime::describe(TimePoint::max(), TimePoint::min()).startsWith("in "));
}

} // namespace
} // namespace corvanelle
