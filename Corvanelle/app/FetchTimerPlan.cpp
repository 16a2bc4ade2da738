/*
 * Works out when the fetch timer next fires and turns that interval into a QTimer count. make()
 * clamps the time until the next fetch to between 30 s and 7 days and allows 10 % of it, at most
 * 900 s, as tolerance.
 */
#include "Corvanelle/app/FetchTimerPlan.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace corvanelle {

FetchTimerPlan FetchTimerPlan::make(const HelperState& state, TimePoint now) {
    const TimePoint next = state.nextFetchAt
                               ? *state.nextFetchAt
                               : addSeconds(now, static_cast<double>(state.pollIntervalSeconds));
    // Compared before subtracting, so that dates at the ends of the clock cannot overflow.
    std::chrono::milliseconds interval = shortest;
    // For example, a fetch 10 s ahead gives 30 s, one 90.0004 s ahead rounds up to 90001 ms with a
    // tolerance of 9000 ms, and one 30 days ahead gives 7 days, whose tolerance is capped at 900
    // s.
    if (next >= now + longest)
        interval = longest;
    else if (next > now + shortest)
        interval = std::chrono::ceil<std::chrono::milliseconds>(next - now);
    const auto tolerance = std::min<std::chrono::milliseconds>(interval / 10, std::chrono::seconds(900));
    return {interval, tolerance};
}

int timerMilliseconds(std::chrono::milliseconds interval, double scale) {
    const double scaled = std::ceil(static_cast<double>(interval.count()) * scale);
    // Written as a negated >= so that NaN, zero and negative values all give 1.
    if (!(scaled >= 1.0))
        return 1;
    return scaled >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(scaled);
}

} // namespace corvanelle
