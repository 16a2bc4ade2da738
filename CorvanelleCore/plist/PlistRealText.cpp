/*
 * Formats a double for an XML plist: NaN and the infinities get fixed words, and any other value
 * gets the shortest round-tripping decimal from std::to_chars.
 */
#include "CorvanelleCore/plist/PlistRealText.h"

#include <charconv>
#include <cmath>

namespace corvanelle {

std::string plistRealText(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-infinity" : "+infinity";
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

} // namespace corvanelle
