/*
 * Asks the server for the signature, sending the known checksum so the server can answer
 * "unchanged". On success, fetch stores what came back and schedules the next fetch one poll
 * interval ahead. On failure it sorts the error: a 401 forgets the device, a network error sets
 * the report flag, and any other failure is counted and rescheduled by backoff or the poll
 * interval.
 */
#include "CorvanelleHelperKit/client/HelperAPI.h"
#include "CorvanelleHelperKit/client/HelperAPIError.h"
#include "CorvanelleHelperKit/engine/Backoff.h"
#include "CorvanelleHelperKit/engine/SyncEngine.h"

#include <limits>

namespace corvanelle {

SyncEngine::FetchResult SyncEngine::fetch(const std::string& token) {
    // With no server known, nothing is counted or rescheduled.
    if (!state_.baseURL)
        return FetchResult::failed;

    const std::optional<std::string> knownChecksum =
        state_.signature ? std::optional(state_.signature->checksum) : std::nullopt;
    std::optional<HelperAPIError> apiError;
    // Cleared on every attempt, so any success or other failure ends the redirect state.
    redirectRefused_ = false;
    try {
        const SignatureFetch answer = api(*state_.baseURL).signature(token, knownChecksum);
        switch (answer.kind()) {
        case SignatureFetch::Kind::unchanged:
            state_.notPublished = false;
            break;
        case SignatureFetch::Kind::notPublished:
            state_.signature.reset();
            state_.notPublished = true;
            break;
        case SignatureFetch::Kind::newSignature:
            state_.signature = answer.payload();
            state_.notPublished = false;
            // The poll interval changes only when a new payload arrives; "unchanged" keeps the
            // previous one.
            state_.pollIntervalSeconds = pollInterval(answer.payload()->pollIntervalSeconds);
            break;
        }
        state_.lastFetchAt = now_();
        state_.fetchFailures = 0;
        // The stored interval is clamped again because it may have been read back from a file.
        state_.nextFetchAt = addSeconds(now_(), double(pollInterval(state_.pollIntervalSeconds)));
        return FetchResult::fetched;
    } catch (const HelperAPIError& error) {
        apiError = error;
        redirectRefused_ = error.kind() == HelperAPIError::Kind::crossOriginRedirect;
    } catch (...) {
        // Not the client's own error: treated like a lost connection, without its flag.
    }

    // A refused token is not counted as a failure and does not reschedule; fetch returns reconnect
    // so the caller asks for a new link.
    if (apiError && apiError->isUnauthorized()) {
        forgetDevice();
        return FetchResult::reconnect;
    }
    if (apiError && apiError->kind() == HelperAPIError::Kind::network)
        state_.networkFailedSinceReport = true;
    // A counter read back from a file may already be at the top; it stays there.
    if (state_.fetchFailures < std::numeric_limits<std::int64_t>::max())
        ++state_.fetchFailures;

    // Exceptions that are not the client's own count as transient. Transient errors back off by
    // the failure count, the jitter and any Retry-After; permanent ones wait a whole poll
    // interval.
    const bool transient = !apiError || apiError->isTransient();
    const double delay = transient ? Backoff::delaySeconds(state_.fetchFailures, jitter_(),
                                                           apiError ? apiError->retryAfter() : std::nullopt)
                                   : double(pollInterval(state_.pollIntervalSeconds));
    state_.nextFetchAt = addSeconds(now_(), delay);
    return FetchResult::failed;
}

} // namespace corvanelle
