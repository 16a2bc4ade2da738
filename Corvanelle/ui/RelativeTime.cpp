/*
 * Turns the gap between two time points into words. describe() takes both as whole seconds since
 * the epoch and clamps a difference that overflows. It picks past or future from the sign of the
 * difference. It then walks a table of units from years down to seconds and uses the first,
 * largest unit that fits at least once. phrase() picks the singular or plural translated text for
 * that unit and direction.
 */
#include "Corvanelle/ui/RelativeTime.h"

#include <array>
#include <chrono>
#include <climits>
#include <utility>

namespace corvanelle {

namespace {

enum class Unit { year, month, week, day, hour, minute, second };

// One key for one and one for more, so that English reads right without a translation file.
QString phrase(Unit unit, bool past, long long n) {
    const QString count = QString::number(n);
    // A count of one uses its own key; for days that key reads "yesterday" or "tomorrow" instead
    // of a number.
    const bool one = n == 1;
    switch (unit) {
    case Unit::year:
        return one ? (past ? RelativeTime::tr("1 year ago") : RelativeTime::tr("in 1 year"))
                   : (past ? RelativeTime::tr("%1 years ago") : RelativeTime::tr("in %1 years")).arg(count);
    case Unit::month:
        return one ? (past ? RelativeTime::tr("1 month ago") : RelativeTime::tr("in 1 month"))
                   : (past ? RelativeTime::tr("%1 months ago") : RelativeTime::tr("in %1 months")).arg(count);
    case Unit::week:
        return one ? (past ? RelativeTime::tr("1 week ago") : RelativeTime::tr("in 1 week"))
                   : (past ? RelativeTime::tr("%1 weeks ago") : RelativeTime::tr("in %1 weeks")).arg(count);
    case Unit::day:
        return one ? (past ? RelativeTime::tr("yesterday") : RelativeTime::tr("tomorrow"))
                   : (past ? RelativeTime::tr("%1 days ago") : RelativeTime::tr("in %1 days")).arg(count);
    case Unit::hour:
        return one ? (past ? RelativeTime::tr("1 hour ago") : RelativeTime::tr("in 1 hour"))
                   : (past ? RelativeTime::tr("%1 hours ago") : RelativeTime::tr("in %1 hours")).arg(count);
    case Unit::minute:
        return one ? (past ? RelativeTime::tr("1 minute ago") : RelativeTime::tr("in 1 minute"))
                   : (past ? RelativeTime::tr("%1 minutes ago") : RelativeTime::tr("in %1 minutes"))
                         .arg(count);
    // Seconds share the fallback return after the switch.
    case Unit::second:
        break;
    }
    return one ? (past ? RelativeTime::tr("1 second ago") : RelativeTime::tr("in 1 second"))
               : (past ? RelativeTime::tr("%1 seconds ago") : RelativeTime::tr("in %1 seconds")).arg(count);
}

} // namespace

QString RelativeTime::describe(TimePoint then, TimePoint now) {
    using std::chrono::duration_cast;
    using std::chrono::seconds;
    const long long a = duration_cast<seconds>(then.time_since_epoch()).count();
    const long long b = duration_cast<seconds>(now.time_since_epoch()).count();
    long long difference = 0;
    // If now minus then does not fit in a long long, the difference is clamped to the extreme of
    // its sign.
    if (__builtin_sub_overflow(b, a, &difference))
        difference = b > a ? LLONG_MAX : LLONG_MIN;
    const bool past = difference >= 0;
    // Negating LLONG_MIN would overflow, so it maps to LLONG_MAX.
    const long long s = past ? difference : (difference == LLONG_MIN ? LLONG_MAX : -difference);
    if (s < 1)
        return tr("now");

    // Months count as 30 days and years as 365, so 29 days reads "4 weeks ago" and 60 days reads
    // "2 months ago".
    constexpr std::array<std::pair<long long, Unit>, 7> units{{
        {365LL * 86400, Unit::year},
        {30LL * 86400, Unit::month},
        {7LL * 86400, Unit::week},
        {86400, Unit::day},
        {3600, Unit::hour},
        {60, Unit::minute},
        {1, Unit::second},
    }};
    // The largest unit comes first and the division truncates: a time 5400 s before now gives 5400
    // / 3600 = 1, "1 hour ago", and one 7200 s ahead gives "in 2 hours".
    for (const auto& [size, unit] : units)
        if (s >= size)
            return phrase(unit, past, s / size);
    return tr("now");
}

} // namespace corvanelle
