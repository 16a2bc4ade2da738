#pragma once

#include "CorvanelleHelperKit/engine/HelperState.h"
#include "CorvanelleHelperKit/engine/SyncEngine.h"
#include "CorvanelleHelperKit/wire/ReportBody.h"
#include "CorvanelleHelperKit/wire/SignaturePayload.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/server/FakeInstaller.h"
#include "tests/support/server/FakeServer.h"
#include "tests/support/server/ManualClock.h"
#include "tests/support/server/MemoryTokenStore.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvanelle::testing {

inline const std::string signaturePath = "/api/helper/v1/signature";
inline const std::string reportPath = "/api/helper/v1/report";
inline const std::string registerPath = "/api/helper/v1/register";
inline const std::string deviceToken = "device-token-1";

// A published signature; its JSON answer as the server sends it.
SignaturePayload payload(std::string checksum = "c1", std::int64_t version = 1, bool autoRepair = false,
                         std::int64_t pollIntervalSeconds = 3600);
FakeServer::Answer signatureAnswer(const SignaturePayload& signature);
// A report answer; with `current` the server names a newer signature.
FakeServer::Answer reportAnswer(bool upToDate, std::optional<std::int64_t> currentVersion = std::nullopt);
// An error answer with the body {"error": code} and the given header fields.
FakeServer::Answer errorAnswer(int status, const std::string& code, FakeServer::Fields headers = {});

// Connected to the server at `baseURL` as "dev-1" for ann@example.com (Ann Example of Example
// Org, polling every 1800 s), never fetched or reported.
HelperState connectedState(const std::string& baseURL);

// `state` with `signature` cached, fetched and reported (`signature`'s checksum, no errors) at
// `now`, the next fetch an hour away: a sync that finds the store healthy with the same checksum
// neither fetches nor reports.
HelperState settledState(HelperState state, const SignaturePayload& signature, TimePoint now);

// A sync engine on a fake server (real HTTP on 127.0.0.1), a memory token store, a settable
// clock, a settable Mail probe and jitter, and an installer of the test's choice (the fake one
// unless the test passes another).
class SyncEngineHarness {
public:
    explicit SyncEngineHarness(std::shared_ptr<SignatureInstalling> installer = nullptr);

    TempDir temp;
    FakeServer server;
    ManualClock clock;
    std::shared_ptr<FakeInstaller> fake; // null when the test gave its own installer
    std::shared_ptr<SignatureInstalling> installer;
    std::shared_ptr<TokenStore> tokens = std::make_shared<MemoryTokenStore>(); // a test may swap it
    bool mailRunning = false;
    double jitter = 1.0;

    std::filesystem::path stateURL() const { return temp.path() / "support" / "helper.json"; }

    // Connected to the fake server as "dev-1" for ann@example.com, never fetched or reported.
    HelperState connectedState() const;
    // The connected state with `signature` cached, the next fetch an hour away and the last
    // report just now, reporting `checksum`: a sync that finds the store healthy with the
    // same checksum neither fetches nor reports.
    HelperState settledState(const SignaturePayload& signature) const;

    // Saves `state` as "helper.json", stores the device token when asked, and builds the engine.
    SyncEngine& start(const HelperState& state, bool withToken = true);
    SyncEngine& engine() { return *engine_; }

    // The logged requests to one path, in order.
    std::vector<FakeServer::Request> requests(const std::string& path) const;
    std::vector<ReportBody> reports() const;
    // The state as "helper.json" holds it now.
    HelperState savedState() const;
    // The time the next fetch is due, in seconds after the clock's time.
    double secondsUntilNextFetch() const;

private:
    std::unique_ptr<SyncEngine> engine_;
};

} // namespace corvanelle::testing
