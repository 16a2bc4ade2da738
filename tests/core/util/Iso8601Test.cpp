/*
 * Tests formatIso8601, which writes UTC with whole seconds and a Z suffix, and parseIso8601, which
 * takes a Z or a ±hh:mm offset and rejects impossible fields and any other layout.
 */
#include "CorvanelleCore/util/Iso8601.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using namespace std::chrono;

TEST(Iso8601, FormatsAndParses) {
    // Formatting drops the 500 ms and keeps the earlier second, even before the epoch, where the
    // underlying count is negative.
    const auto time = sys_days(1969y / December / 31) + 23h + 59min + 59s + milliseconds(500);
    EXPECT_EQ(formatIso8601(time), "1969-12-31T23:59:59Z");
    EXPECT_EQ(formatIso8601(sys_days(2024y / February / 29) + 0s), "2024-02-29T00:00:00Z");
    EXPECT_EQ(parseIso8601("2024-02-29T00:00:00Z"), sys_days(2024y / February / 29));
    // The -01:00 offset is added back, so a local time of 00:30 becomes 01:30 UTC.
    EXPECT_EQ(parseIso8601("2024-01-01T00:30:00-01:00"), sys_days(2024y / January / 1) + 1h + 30min);
    // parseIso8601 clamps to the largest system_clock time, while parseIso8601Seconds keeps the
    // exact last second of that day.
    EXPECT_EQ(parseIso8601("9999-12-31T23:59:59Z"), floor<seconds>(system_clock::time_point::max()))
        << "clamped to the clock's range";
    EXPECT_EQ(parseIso8601Seconds("9999-12-31T23:59:59Z"), sys_days(9999y / December / 31) + 86399s);
    // Rejected: the 29th of February in a non-leap year, out-of-range month, hour or minute, a
    // space or lower-case z, an offset without a colon, trailing text, short year or month fields,
    // a signed year, and empty text.
    for (const char* bad : {"2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-01-01T24:00:00Z",
                            "2024-01-01T00:60:00Z", "2024-01-01 00:00:00Z", "2024-01-01T00:00:00z",
                            "2024-01-01T00:00:00+0100", "2024-01-01T00:00:00+01:00x", "24-01-01T00:00:00Z",
                            "2024-1-01T00:00:00Z", "+2024-01-01T00:00:00Z", ""})
        EXPECT_EQ(parseIso8601(bad), std::nullopt) << bad;
}

} // namespace
} // namespace corvanelle
