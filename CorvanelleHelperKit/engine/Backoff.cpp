#include "CorvanelleHelperKit/engine/Backoff.h"

#include "CorvanelleHelperKit/wire/ServerTime.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace corvanelle::Backoff {

double delaySeconds(std::int64_t failures, double jitter, std::optional<double> retryAfter) {
    // Past a few doublings the cap holds anyway; bounding the exponent keeps 2^n finite.
    const std::int64_t exponent = std::clamp<std::int64_t>(failures - 1, 0, 32);
    const double capped = std::min(std::ldexp(baseSeconds, int(exponent)), capSeconds);
    const double jittered = capped * std::clamp(std::isnan(jitter) ? 1.0 : jitter, minJitter, maxJitter);
    return std::max(jittered, clampServerDelay(retryAfter.value_or(0)));
}

double randomJitter() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    // The closed range: nextafter lets the upper end itself come out.
    std::uniform_real_distribution<double> factor(minJitter, std::nextafter(maxJitter, 2.0));
    return factor(generator);
}

} // namespace corvanelle::Backoff
