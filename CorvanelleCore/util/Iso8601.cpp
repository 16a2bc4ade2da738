/*
 * Writes time points as fixed-width UTC text and reads the same fixed layout back, with either "Z"
 * or a numeric offset after the seconds. Parsing works first in whole seconds over four-digit
 * years, in parseIso8601Seconds. parseIso8601 then clamps that result into the system clock's
 * range.
 */
#include "CorvanelleCore/util/Iso8601.h"

#include <algorithm>
#include <cstdio>

namespace corvanelle {

namespace {

using namespace std::chrono;

// Reads `count` decimal digits at `at`; none when any of them is not a digit.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    // The bounds check comes first, so the callers can probe positions past the end without
    // guarding them.
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool hasAt(std::string_view text, std::size_t at, char c) {
    return at < text.size() && text[at] == c;
}

} // namespace

std::string formatIso8601(system_clock::time_point time) {
    // Flooring rounds toward the past even before 1970: half a second before midnight on
    // 1970-01-01 becomes 1969-12-31T23:59:59, not 00:00:00.
    const auto second = floor<seconds>(time);
    // Flooring to days as well keeps the time of day between 0 and 86399 seconds for negative
    // times, so hh_mm_ss never sees a negative value.
    const auto day = floor<days>(second);
    const year_month_day date(day);
    const hh_mm_ss<seconds> clock(second - day);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

std::optional<sys_seconds> parseIso8601Seconds(std::string_view text) {
    const auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    const auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    // Each field sits at a fixed position, so a one-digit month or a missing separator gives none.
    if (!y || !mo || !d || !h || !mi || !s || !hasAt(text, 4, '-') || !hasAt(text, 7, '-') ||
        !hasAt(text, 10, 'T') || !hasAt(text, 13, ':') || !hasAt(text, 16, ':'))
        return std::nullopt;
    const year_month_day date{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
    // date.ok() rejects impossible days such as 2023-02-30; hour 24 and leap second 60 are refused
    // too.
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;

    minutes offset{0};
    // The seconds digits at positions 17 and 18 have already been checked, so the text is at least
    // 19 bytes long and substr is in range.
    const std::string_view zone = text.substr(19);
    if (zone != "Z") {
        const auto oh = digits(zone, 1, 2), om = digits(zone, 4, 2);
        // digits checks its own bounds, and the size test runs before zone[0] and zone[3] are
        // read, so a short or empty zone gives none without reading out of range.
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !oh || !om ||
            *oh > 23 || *om > 59)
            return std::nullopt;
        // The offset is subtracted to reach UTC: 10:00 at "+02:00" becomes 08:00Z, and at "-02:00"
        // it becomes 12:00Z.
        offset = (zone[0] == '-' ? -1 : 1) * (hours(*oh) + minutes(*om));
    }
    // Whole seconds cannot overflow for four-digit years.
    return sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s) - offset;
}

std::optional<system_clock::time_point> parseIso8601(std::string_view text) {
    const auto result = parseIso8601Seconds(text);
    if (!result)
        return std::nullopt;
    // The clock's own range is narrower than four-digit years.
    const auto earliest = ceil<seconds>(system_clock::time_point::min());
    const auto latest = floor<seconds>(system_clock::time_point::max());
    // Clamping is done in seconds before the cast, so the conversion cannot overflow the clock's
    // duration.
    return time_point_cast<system_clock::duration>(std::clamp(*result, earliest, latest));
}

} // namespace corvanelle
