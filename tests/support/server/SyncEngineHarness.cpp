/*
 * Builds canned wire answers and helper states, and wires a SyncEngine to the fake server, a
 * memory token store, the manual clock and the harness's own Mail and jitter settings. A test sets
 * the public fields, calls start() with a state, then drives engine(). Afterwards it checks what
 * the server logged, the decoded reports and what the state file holds. engine() and
 * secondsUntilNextFetch() need start() to have run first, because engine_ is empty until then.
 */
#include "tests/support/server/SyncEngineHarness.h"

#include "CorvanelleCore/util/JsonFields.h"
#include "CorvanelleHelperKit/linux/CurlTransport.h"

#include <nlohmann/json.hpp>

namespace corvanelle::testing {

SignaturePayload payload(std::string checksum, std::int64_t version, bool autoRepair,
                         std::int64_t pollIntervalSeconds) {
    // Fields go in SignaturePayload's declaration order; the publish time, HTML and name are
    // fixed, so two payloads differ only in the arguments.
    return SignaturePayload{
        version,    "2024-05-01T09:00:00Z", std::move(checksum), "<p>Ann Example</p>", "Ann Example",
        autoRepair, pollIntervalSeconds};
}

FakeServer::Answer signatureAnswer(const SignaturePayload& signature) {
    return FakeServer::Answer::json(200, JsonFields::compact(signature.toJson()));
}

FakeServer::Answer reportAnswer(bool upToDate, std::optional<std::int64_t> currentVersion) {
    nlohmann::ordered_json body{{"ok", true}, {"upToDate", upToDate}};
    // With currentVersion 3 this adds "current":{"version":3,"checksum":"c3"}, following the
    // pattern of payload()'s default "c1" for version 1. ordered_json keeps the keys in insertion
    // order.
    if (currentVersion)
        body["current"] = {{"version", *currentVersion}, {"checksum", "c" + std::to_string(*currentVersion)}};
    return FakeServer::Answer::json(200, body.dump());
}

FakeServer::Answer errorAnswer(int status, const std::string& code, FakeServer::Fields headers) {
    FakeServer::Answer answer = FakeServer::Answer::json(status, nlohmann::json{{"error", code}}.dump());
    // The extra fields follow the Content-Type that json() adds.
    for (auto& field : headers)
        answer.headers.push_back(std::move(field));
    return answer;
}

SyncEngineHarness::SyncEngineHarness(std::shared_ptr<SignatureInstalling> given) {
    // fake stays null when a test supplies its own installer, so only tests using the default may
    // read fake.
    if (given) {
        installer = std::move(given);
    } else {
        fake = std::make_shared<FakeInstaller>();
        installer = fake;
    }
}

HelperState SyncEngineHarness::connectedState() const {
    return testing::connectedState(server.baseURL());
}

HelperState connectedState(const std::string& baseURL) {
    HelperState state;
    state.baseURL = baseURL;
    state.deviceId = "dev-1";
    state.personName = "Ann Example";
    state.personEmail = "ann@example.com";
    state.orgName = "Example Org";
    state.pollIntervalSeconds = 1800;
    return state;
}

HelperState settledState(HelperState state, const SignaturePayload& signature, TimePoint now) {
    state.signature = signature;
    state.lastFetchAt = now;
    state.nextFetchAt = now + std::chrono::hours(1);
    state.lastReportAt = now;
    state.lastReportedErrors = std::vector<std::string>{};
    state.lastReportedChecksum = signature.checksum;
    return state;
}

HelperState SyncEngineHarness::settledState(const SignaturePayload& signature) const {
    return testing::settledState(connectedState(), signature, clock.now());
}

SyncEngine& SyncEngineHarness::start(const HelperState& state, bool withToken) {
    // The state file and the token are in place before the SyncEngine is constructed.
    state.save(stateURL());
    if (withToken)
        tokens->write(deviceToken);
    CurlTransport::Options options;
    // These limits keep a test against a stalling or trickling answer from hanging: 5 s without
    // data, 10 s in all.
    options.idleTimeout = std::chrono::seconds(5);
    options.deadline = std::chrono::milliseconds(10'000);
    engine_ = std::make_unique<SyncEngine>(
        installer, tokens, std::make_shared<CurlTransport>(options), stateURL(), "2.0.0", "Debian 12",
        "Ann's laptop", [this] { return mailRunning; }, clock.function(), [this] { return jitter; });
    return *engine_;
}

std::vector<FakeServer::Request> SyncEngineHarness::requests(const std::string& path) const {
    std::vector<FakeServer::Request> found;
    // server.requests() returns a copy, so its entries can be moved out.
    for (auto& request : server.requests())
        if (request.path == path)
            found.push_back(std::move(request));
    return found;
}

std::vector<ReportBody> SyncEngineHarness::reports() const {
    std::vector<ReportBody> bodies;
    for (const auto& request : requests(reportPath))
        bodies.push_back(ReportBody::decode(request.body));
    return bodies;
}

HelperState SyncEngineHarness::savedState() const {
    return HelperState::load(stateURL(), clock.now());
}

double SyncEngineHarness::secondsUntilNextFetch() const {
    const auto& next = engine_->state().nextFetchAt;
    // -1 stands for no next fetch. With the next fetch an hour after the clock's time, the result
    // is 3600.
    if (!next)
        return -1;
    return std::chrono::duration<double>(*next - clock.now()).count();
}

} // namespace corvanelle::testing
