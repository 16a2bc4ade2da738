#pragma once

#include "CorvanelleCore/format/MailAccount.h"
#include "CorvanelleCore/installer/AccountAssignment.h"
#include "CorvanelleCore/installer/InstalledSignature.h"
#include "CorvanelleHelperKit/engine/Backoff.h"
#include "CorvanelleHelperKit/engine/HelperState.h"
#include "CorvanelleHelperKit/engine/HelperStatus.h"
#include "CorvanelleHelperKit/engine/SignatureInstalling.h"
#include "CorvanelleHelperKit/link/PersonLink.h"
#include "CorvanelleHelperKit/platform/HTTPTransport.h"
#include "CorvanelleHelperKit/platform/TokenStore.h"
#include "CorvanelleHelperKit/wire/ServerTime.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanelle {

struct HelperAPI;

// Keeps this computer's Mail signature in step with the server: fetches the published signature on
// schedule (with backoff after failures), reconciles Mail's store with it through the
// installer, reports to the server and ends every operation in one HelperStatus.
//
// Synchronous and not thread-safe: every operation runs to its end on the caller's thread
// (server requests included), and the caller runs one operation at a time, never two at once
// (the application runs them all on one worker thread). The time, the backoff's random factor
// and whether Mail runs are read only through the injected functions.
class SyncEngine {
public:
    // What the apply step found or did, for the report.
    struct Outcome {
        std::optional<InstalledSignature> installed; // the record the report describes
        bool repaired = false;                       // a repair was written
        bool wrote = false;                          // anything was written
    };

    using MailProbe = std::function<bool()>;
    // A fresh factor over [0.8, 1.2] for each backoff.
    using Jitter = std::function<double()>;

    // The display name of the managed signature in Mail.
    static constexpr std::string_view signatureName = "Corvanelle";
    // The report code, and the failed status's code, while the server redirects the signature
    // request to another origin (which is never followed).
    static constexpr std::string_view crossOriginRedirectCode = "CROSS_ORIGIN_REDIRECT";

    // Loads the state from `stateURL` (the default state when it is missing or unreadable);
    // touches neither the network, nor the token store, nor Mail's store.
    SyncEngine(std::shared_ptr<SignatureInstalling> installer, std::shared_ptr<TokenStore> tokens,
               std::shared_ptr<HTTPTransport> transport, std::filesystem::path stateURL,
               std::string helperVersion, std::string osVersion, std::string deviceName,
               MailProbe isMailRunning, Clock now, Jitter jitter = Backoff::randomJitter);

    const HelperState& state() const { return state_; }
    const HelperStatus& status() const { return status_; }
    // When the last sync finished.
    std::optional<TimePoint> lastCheckAt() const { return lastCheckAt_; }
    // The signature's last known account, for display only; never saved.
    const std::optional<AccountAssignment>& accountAssignment() const { return accountAssignment_; }
    // The address the signature is assigned to: the chosen account, else the person's own.
    std::optional<std::string> accountEmail() const;

    std::string helperVersion; // goes into the User-Agent, the registration and the reports
    std::string osVersion;
    std::string deviceName;

    // One sync cycle; the result is also left in status(). `fetch` forces a fetch whatever the
    // schedule says; `userRequested` allows repairing a damaged signature whose published form
    // does not allow automatic repair. Never throws for server or installer failures. A stored
    // token that cannot be sent (it holds CR, LF or NUL) is handled like one the server refused:
    // it is forgotten and the status is needsReconnect. A token the store cannot read now
    // (locked, or no keyring answering) gives keyringLocked or keyringUnavailable, never
    // notConnected: nothing is fetched, written or forgotten. While the last fetch was redirected to
    // another origin, every report carries crossOriginRedirectCode and a status that would say
    // all is well (upToDate, notPublished, waiting only to assign) is failed with that code.
    HelperStatus sync(bool fetch, bool userRequested);

    // Registers this computer with the personal link, stores the device token, replaces the state and
    // runs a sync with a forced fetch. Throws the registration's HelperAPIError or the token
    // store's failure; the engine is then unchanged.
    void connect(const PersonLink& link);

    // Forgets the token and the state, first taking the signature out of Mail when asked to.
    // Throws InstallerError::locked("Mail is open") while Mail runs, or the removal's failure;
    // nothing has changed then. Sends nothing to the server.
    void disconnect(bool removeSignature);

    // Assigns the signature to this address from now on (kept exactly as given) and syncs.
    void chooseAccount(const std::string& email);

    // Mail's accounts as the installer lists them.
    std::optional<std::vector<MailAccount>> mailAccounts() const;

private:
    enum class FetchResult { fetched, reconnect, failed };
    enum class ReportResult { notSent, sent, newerAvailable, failed };

    FetchResult fetch(const std::string& token);
    Outcome apply(bool userRequested, std::vector<std::string>& errors);
    Outcome write(PendingWrite kind, const std::optional<InstalledSignature>& existing,
                  std::vector<std::string>& errors);
    void failWith(std::exception_ptr error, std::vector<std::string>& errors);
    ReportResult report(const std::string& token, const Outcome& outcome,
                        const std::vector<std::string>& errors);
    void finishSync();
    // Shows a refused cross-origin redirect in place of a status that would say all is well.
    void showRefusedRedirect();

    // A 401: the token and the device id are gone until a new personal link arrives.
    void forgetDevice();
    void saveState();
    HelperAPI api(const std::string& baseURL) const;
    // The server's poll interval, never below a minute nor above a week.
    static std::int64_t pollInterval(std::int64_t seconds);

    HelperState state_;
    HelperStatus status_ = HelperStatus::notConnected();
    std::optional<TimePoint> lastCheckAt_;
    std::optional<AccountAssignment> accountAssignment_;
    // The last fetch was refused for a redirect to another origin. Kept in memory only: the
    // application forces a fetch at launch, which finds it again.
    bool redirectRefused_ = false;

    std::shared_ptr<SignatureInstalling> installer_;
    std::shared_ptr<TokenStore> tokens_;
    std::shared_ptr<HTTPTransport> transport_;
    std::filesystem::path stateURL_;
    MailProbe isMailRunning_;
    Clock now_;
    Jitter jitter_;
};

} // namespace corvanelle
