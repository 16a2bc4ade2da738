/*
 * Sends the installed version and checksum, the repair flag and the error codes, but only when
 * ReportRules::isDue says a report is due. A report that succeeds records what was sent, so the
 * next isDue call compares against it.
 */
#include "CorvanelleHelperKit/client/HelperAPI.h"
#include "CorvanelleHelperKit/client/HelperAPIError.h"
#include "CorvanelleHelperKit/engine/ReportRules.h"
#include "CorvanelleHelperKit/engine/SyncEngine.h"

namespace corvanelle {

SyncEngine::ReportResult SyncEngine::report(const std::string& token, const Outcome& outcome,
                                            const std::vector<std::string>& errors) {
    // A report needs both a server and a connected device.
    if (!state_.baseURL || !state_.isConnected())
        return ReportResult::notSent;

    // ReportRules combines this cycle's errors with the pending network-failure flag to make the
    // codes.
    std::vector<std::string> codes = ReportRules::codesToSend(errors, state_.networkFailedSinceReport);
    const std::optional<std::int64_t> installedVersion =
        outcome.installed ? std::optional(outcome.installed->version) : std::nullopt;
    const std::optional<std::string> installedChecksum =
        outcome.installed ? std::optional(outcome.installed->checksum) : std::nullopt;
    if (!ReportRules::isDue(outcome.wrote, outcome.repaired, codes, installedChecksum, state_, now_()))
        return ReportResult::notSent;

    const ReportBody body{helperVersion,     osVersion,        installedVersion,
                          installedChecksum, outcome.repaired, codes};
    try {
        const ReportResponse answer = api(*state_.baseURL).report(token, body);
        state_.lastReportAt = now_();
        // What was sent is kept so an unchanged situation is not reported again.
        state_.lastReportedErrors = std::move(codes);
        state_.lastReportedChecksum = installedChecksum;
        state_.networkFailedSinceReport = false;
        // newerAvailable is returned only when the server says the installed copy is not up to
        // date and also names a current signature.
        return answer.upToDate || !answer.current ? ReportResult::sent : ReportResult::newerAvailable;
    } catch (const HelperAPIError& error) {
        // A network failure keeps the flag set for the next report. A 401 forgets the device. Any
        // other error changes no state.
        if (error.kind() == HelperAPIError::Kind::network)
            state_.networkFailedSinceReport = true;
        else if (error.isUnauthorized())
            forgetDevice();
    } catch (...) {
        // Changes nothing; the next sync decides again by the same tests.
    }
    return ReportResult::failed;
}

} // namespace corvanelle
