/*
 * Decides what a report carries and whether it is sent. codesToSend removes duplicate codes and
 * caps their number; isDue compares the result, in order, with the codes the state last recorded.
 */
#include "CorvanelleHelperKit/engine/ReportRules.h"

#include <algorithm>

namespace corvanelle::ReportRules {

namespace {

constexpr std::string_view networkCode = "NETWORK";

} // namespace

std::vector<std::string> codesToSend(std::vector<std::string> errors, bool networkFailed) {
    // NETWORK is appended last, so when the sync already has ten distinct codes it is the one
    // dropped.
    if (networkFailed)
        errors.emplace_back(networkCode);
    std::vector<std::string> codes;
    for (std::string& code : errors) {
        // Example: errors A, B, A with networkFailed give A, B, NETWORK.
        if (codes.size() == maxCodes)
            break;
        if (std::find(codes.begin(), codes.end(), code) == codes.end())
            codes.push_back(std::move(code));
    }
    return codes;
}

bool isDue(bool wrote, bool repaired, const std::vector<std::string>& codes,
           const std::optional<std::string>& installedChecksum, const HelperState& state, TimePoint now) {
    if (wrote || repaired || !state.lastReportAt)
        return true;
    // Strictly more than a day; saturating, so a date at the end of time cannot wrap round.
    if (now > addSeconds(*state.lastReportAt, reportEverySeconds))
        return true;
    // A state that never recorded codes counts as an empty list, so an empty set of codes matches
    // it.
    return codes != state.lastReportedErrors.value_or(std::vector<std::string>{}) ||
           installedChecksum != state.lastReportedChecksum;
}

} // namespace corvanelle::ReportRules
