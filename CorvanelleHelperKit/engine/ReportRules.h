#pragma once

#include "CorvanelleHelperKit/engine/HelperState.h"
#include "CorvanelleHelperKit/wire/ServerTime.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// When the engine reports to the server, and which codes it sends.
namespace corvanelle::ReportRules {

inline constexpr std::size_t maxCodes = 10;
// A report goes out at least this often, even when nothing changed.
inline constexpr double reportEverySeconds = 86400;

// The sync's codes, then "NETWORK" when a request failed for want of a connection since the
// last report; each code once, at its first place; at most the first maxCodes.
std::vector<std::string> codesToSend(std::vector<std::string> errors, bool networkFailed);

// Whether the server must hear about this sync: something was written or repaired, nothing was
// ever reported, more than a day has passed since the last report, or the codes (in order) or
// the installed checksum differ from those last reported.
bool isDue(bool wrote, bool repaired, const std::vector<std::string>& codes,
           const std::optional<std::string>& installedChecksum, const HelperState& state, TimePoint now);

} // namespace corvanelle::ReportRules
