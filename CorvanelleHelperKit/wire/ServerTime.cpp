#include "CorvanelleHelperKit/wire/ServerTime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvanelle {

std::int64_t clampServerInterval(std::int64_t seconds) {
    return std::min(seconds, maxServerDelaySeconds);
}

double clampServerDelay(double seconds) {
    if (std::isnan(seconds))
        return 0;
    const double limit = double(maxServerDelaySeconds);
    return std::clamp(seconds, -limit, limit);
}

TimePoint addSeconds(TimePoint time, double seconds) {
    if (std::isnan(seconds))
        return time;
    using Ticks = TimePoint::duration;
    using Rep = Ticks::rep;
    const double ticks = seconds * double(Ticks::period::den) / double(Ticks::period::num);
    // Beyond about 2^63 ticks the step itself saturates; the bound stays below the largest
    // value so the conversion to integer is always defined.
    constexpr double bound = 9.2e18;
    const Rep step = ticks >= bound    ? std::numeric_limits<Rep>::max()
                     : ticks <= -bound ? std::numeric_limits<Rep>::min()
                                       : static_cast<Rep>(ticks);
    Rep result;
    if (__builtin_add_overflow(time.time_since_epoch().count(), step, &result))
        return step > 0 ? TimePoint::max() : TimePoint::min();
    return TimePoint(Ticks(result));
}

} // namespace corvanelle
