/*
 * Formats a property-list date, seconds from the 2001 epoch, as XML date text, refusing values
 * outside years 1 to 9999.
 */
#include "CorvanelleCore/plist/PlistDate.h"

#include <cstdio>
#include <stdexcept>

namespace corvanelle::plistdate {

std::string isoText(double seconds) {
    using namespace std::chrono;
    // The negated test also refuses NaN.
    if (!(seconds >= firstIsoSecond && seconds < endIsoSecond))
        throw std::invalid_argument("date outside years 1 to 9999");
    // Flooring first keeps earlier dates right: -1.5 floors to -2 and prints 2000-12-31T23:59:58Z.
    const auto time = epoch + std::chrono::seconds{static_cast<long long>(std::floor(seconds))};
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(clock.hours().count()),
                  static_cast<long long>(clock.minutes().count()),
                  static_cast<long long>(clock.seconds().count()));
    return text;
}

} // namespace corvanelle::plistdate
