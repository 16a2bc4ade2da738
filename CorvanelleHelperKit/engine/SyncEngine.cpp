/*
 * Runs one sync pass for the engine. The constructor loads the saved state; sync then reads the
 * token, fetches when due, applies the signature and reports. When the report says a newer
 * signature exists, it fetches and applies once more. Every exit goes through finishSync, which
 * stamps the check time and saves the state. state_ and status_ are shared by all steps, and
 * redirectRefused_ is read at the end to turn a healthy-looking status into a failure.
 */
#include "CorvanelleHelperKit/engine/SyncEngine.h"

#include "CorvanelleHelperKit/client/HelperAPI.h"
#include "CorvanelleHelperKit/wire/HTTPHeaders.h"

#include <algorithm>

namespace corvanelle {

namespace {

// A floor of one minute, applied on top of the server clamp.
constexpr std::int64_t minimumPollInterval = 60;

} // namespace

SyncEngine::SyncEngine(std::shared_ptr<SignatureInstalling> installer, std::shared_ptr<TokenStore> tokens,
                       std::shared_ptr<HTTPTransport> transport, std::filesystem::path stateURL,
                       std::string helperVersion, std::string osVersion, std::string deviceName,
                       MailProbe isMailRunning, Clock now, Jitter jitter)
    : helperVersion(std::move(helperVersion)), osVersion(std::move(osVersion)),
      deviceName(std::move(deviceName)), installer_(std::move(installer)), tokens_(std::move(tokens)),
      transport_(std::move(transport)), stateURL_(std::move(stateURL)),
      isMailRunning_(std::move(isMailRunning)), now_(std::move(now)), jitter_(std::move(jitter)) {
    // A state saved while reconnection was needed starts the engine in needsReconnect before any
    // sync runs.
    state_ = HelperState::load(stateURL_, now_());
    if (state_.needsReconnect)
        status_ = HelperStatus::needsReconnect();
}

std::optional<std::string> SyncEngine::accountEmail() const {
    // The Mail account the user chose comes first and the person's email is the fallback; both may
    // be absent.
    return state_.mailAccountEmail ? state_.mailAccountEmail : state_.personEmail;
}

HelperStatus SyncEngine::sync(bool fetch, bool userRequested) {
    std::optional<std::string> token;
    try {
        // Without a base URL and a device id, the keyring is never read.
        token = state_.isConnected() ? tokens_->read() : std::nullopt;
    } catch (const TokenStoreError& unreadable) {
        // Still connected: only the keyring is in the way, and the state stays as it is.
        status_ = unreadable.reason() == TokenStoreError::Reason::unavailable
                      ? HelperStatus::keyringUnavailable()
                      : HelperStatus::keyringLocked();
        finishSync();
        return status_;
    }
    if (token && !isSafeHeaderValue(*token)) {
        // A damaged keyring item can never be sent; only a new personal link brings a token.
        forgetDevice();
        token.reset();
    }
    if (!token) {
        // needsReconnect separates a refused or damaged token from never having connected.
        status_ = state_.needsReconnect ? HelperStatus::needsReconnect() : HelperStatus::notConnected();
        finishSync();
        return status_;
    }

    std::vector<std::string> errors;
    bool fetched = false;
    // Due when forced, when no fetch is scheduled, or when the scheduled moment has been reached
    // or passed.
    const bool due = fetch || !state_.nextFetchAt || *state_.nextFetchAt <= now_();
    if (due) {
        const FetchResult result = this->fetch(*token);
        // The status that fetch left stands, and nothing is applied or reported.
        if (result == FetchResult::reconnect) {
            finishSync();
            return status_;
        }
        fetched = result == FetchResult::fetched;
    }

    const auto applyStep = [&] {
        Outcome outcome = apply(userRequested, errors);
        // Checked after each apply, so the refused-redirect code joins the errors that report
        // sends.
        if (redirectRefused_)
            errors.emplace_back(crossOriginRedirectCode);
        return outcome;
    };
    Outcome outcome = applyStep();
    // The server knows a newer signature than the cached one: fetch it now rather than at the
    // next scheduled time, but only once per sync.
    if (report(*token, outcome, errors) == ReportResult::newerAvailable && !fetched &&
        this->fetch(*token) == FetchResult::fetched) {
        // The first round's errors are dropped, so the second report carries only the codes from
        // the second apply.
        errors.clear();
        outcome = applyStep();
        report(*token, outcome, errors);
    }

    showRefusedRedirect();
    finishSync();
    return status_;
}

void SyncEngine::showRefusedRedirect() {
    if (!redirectRefused_)
        return;
    const HelperStatus::Kind kind = status_.kind();
    // Only statuses that would otherwise look fine are replaced; a real problem such as damaged or
    // needsReconnect is kept as it is.
    const bool saysAllIsWell = kind == HelperStatus::Kind::upToDate ||
                               kind == HelperStatus::Kind::notPublished ||
                               status_ == HelperStatus::waitingForMail(PendingWrite::assign);
    if (saysAllIsWell)
        status_ = HelperStatus::failed(std::string(crossOriginRedirectCode));
}

void SyncEngine::finishSync() {
    // saveState swallows every failure, so each sync path still returns its status.
    lastCheckAt_ = now_();
    saveState();
}

void SyncEngine::saveState() {
    try {
        state_.save(stateURL_);
    } catch (...) {
        // The state stays in memory and the next save tries again.
    }
}

void SyncEngine::forgetDevice() {
    // The token is removed, and clearing the device id makes isConnected false until a new
    // personal link arrives.
    tokens_->remove();
    state_.needsReconnect = true;
    state_.deviceId.reset();
    status_ = HelperStatus::needsReconnect();
}

HelperAPI SyncEngine::api(const std::string& baseURL) const {
    // A fresh client on each call, sharing the one transport and identifying itself as
    // CorvanelleHelper/ followed by the version.
    return HelperAPI(baseURL, transport_, "CorvanelleHelper/" + helperVersion);
}

std::int64_t SyncEngine::pollInterval(std::int64_t seconds) {
    // Example: 10 seconds becomes 60; the upper limit comes from clampServerInterval.
    return std::max(clampServerInterval(seconds), minimumPollInterval);
}

std::optional<std::vector<MailAccount>> SyncEngine::mailAccounts() const {
    return installer_->mailAccounts();
}

} // namespace corvanelle
