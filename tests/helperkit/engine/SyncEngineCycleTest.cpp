/*
 * Tests single sync cycles of SyncEngine against a fake server and a fake installer. A sync first
 * checks the connection and the token, and stops with a status and no request when either is
 * missing or unreadable. Otherwise it fetches only when forced or due, then applies, reports and
 * saves the state last. The tests follow how fetch results change the cached signature, the poll
 * interval, the failure counter and the next fetch time, including the backoff table, cross-origin
 * redirects and 401 answers. They also cover tokens that cannot be sent, and the one extra fetch
 * after a report that names a newer version.
 */
#include "CorvanelleCore/installer/InstallerError.h"
#include "CorvanelleCore/util/Uuid.h"
#include "CorvanelleHelperKit/client/HelperAPIError.h"
#include "CorvanelleHelperKit/linux/KeychainTokenStore.h"
#include "tests/support/server/ClosedPort.h"
#include "tests/support/server/SyncEngineHarness.h"
#include "tests/support/server/TestKeyring.h"

#include <gtest/gtest.h>
#include <limits>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;
using testing::FakeServer;
using testing::payload;
using testing::reportAnswer;
using testing::reportPath;
using testing::signatureAnswer;
using testing::signaturePath;
using testing::SyncEngineHarness;

TEST(SyncEngineCycle, NotConnectedStopsAtOnceButSavesTheState) {
    SyncEngineHarness h;
    SyncEngine& engine = h.start(HelperState{});
    // Removing the state file first shows that even a sync that stops at once writes it again.
    std::filesystem::remove(h.stateURL());
    h.clock.advance(5s);

    // Both forced and user requested, yet nothing is checked or sent; only lastCheckAt moves.
    EXPECT_EQ(engine.sync(true, true), HelperStatus::notConnected());
    EXPECT_EQ(engine.status(), HelperStatus::notConnected());
    EXPECT_EQ(engine.lastCheckAt(), h.clock.now());
    EXPECT_TRUE(std::filesystem::exists(h.stateURL()));
    EXPECT_TRUE(h.server.requests().empty());
    EXPECT_EQ(h.fake->healthCalls, 0);
}

TEST(SyncEngineCycle, ConnectedWithoutATokenIsNotConnectedOrNeedsReconnect) {
    // A connected state without a token reads as not connected, unless the reconnect flag is set.
    for (const bool needsReconnect : {false, true}) {
        SCOPED_TRACE(needsReconnect);
        SyncEngineHarness h;
        HelperState state = h.connectedState();
        state.needsReconnect = needsReconnect;
        SyncEngine& engine = h.start(state, /*withToken=*/false);
        const HelperStatus expected =
            needsReconnect ? HelperStatus::needsReconnect() : HelperStatus::notConnected();
        EXPECT_EQ(engine.status(), expected); // as loaded, before any sync
        EXPECT_EQ(engine.sync(true, false), expected);
        EXPECT_TRUE(h.server.requests().empty());
        EXPECT_EQ(h.fake->healthCalls, 0);
        EXPECT_EQ(engine.state(), state); // left as it was
    }
}

// A token store that holds the token but cannot give it now (a locked keyring, or none
// answering yet).
class UnreadableTokenStore : public MemoryTokenStore {
public:
    // read always throws with the given reason, while the base class still holds whatever was
    // written through it.
    explicit UnreadableTokenStore(TokenStoreError::Reason reason) : reason_(reason) {}
    std::optional<std::string> read() override { throw TokenStoreError("cannot read now", reason_); }

private:
    TokenStoreError::Reason reason_;
};

// A token that cannot be read now is no missing token: the computer stays connected, nothing
// is fetched, applied or forgotten, and the status names the keyring.
TEST(SyncEngineCycle, ATokenTheStoreCannotReadNowKeepsTheConnection) {
    const std::pair<TokenStoreError::Reason, HelperStatus> cases[] = {
        {TokenStoreError::Reason::locked, HelperStatus::keyringLocked()},
        {TokenStoreError::Reason::unavailable, HelperStatus::keyringUnavailable()},
    };
    // Reason::locked maps to keyringLocked, and Reason::unavailable maps to keyringUnavailable.
    for (const auto& [reason, expected] : cases) {
        SCOPED_TRACE(::testing::PrintToString(expected));
        SyncEngineHarness h;
        auto store = std::make_shared<UnreadableTokenStore>(reason);
        h.tokens = store;
        const HelperState state = h.connectedState();
        SyncEngine& engine = h.start(state, /*withToken=*/false);
        // Written through the base class, so the token exists beneath the failing read.
        store->MemoryTokenStore::write(testing::deviceToken);
        h.clock.advance(5s);

        EXPECT_EQ(engine.sync(true, false), expected);
        EXPECT_EQ(engine.lastCheckAt(), h.clock.now());
        EXPECT_TRUE(h.server.requests().empty());
        EXPECT_EQ(h.fake->healthCalls, 0);
        // The state keeps its device id, and nothing is reset to ask for a new link.
        EXPECT_EQ(engine.state(), state);
        EXPECT_EQ(h.savedState(), state);
        EXPECT_EQ(store->MemoryTokenStore::read(), testing::deviceToken) << "nothing forgotten";
    }
}

// Whether a sync fetches: forced, never scheduled, or the scheduled time has come. Apply and
// report run either way.
TEST(SyncEngineCycle, FetchesOnlyWhenForcedOrDue) {
    struct Case {
        const char* name;
        std::optional<std::chrono::seconds> nextFetchIn;
        bool force;
        bool fetches;
    };
    // "Exactly now" fetches, so a fetch is due once the scheduled time is not after the clock.
    const Case cases[] = {
        {"scheduled a second ahead", 1s, false, false}, {"scheduled a second ahead, forced", 1s, true, true},
        {"never scheduled", std::nullopt, false, true}, {"scheduled for exactly now", 0s, false, true},
        {"scheduled in the past", -10s, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncEngineHarness h;
        h.server.script("GET", signaturePath, FakeServer::Answer{304, "", {}});
        h.server.script("POST", reportPath, reportAnswer(true));
        HelperState state = h.connectedState();
        state.signature = payload();
        if (c.nextFetchIn)
            state.nextFetchAt = h.clock.now() + *c.nextFetchIn;
        h.start(state).sync(c.force, false);
        EXPECT_EQ(h.requests(signaturePath).size(), c.fetches ? 1u : 0u);
        // The health check, and so the apply step, runs in every case, whether or not a fetch
        // happened.
        EXPECT_EQ(h.fake->healthCalls, 1);
        EXPECT_EQ(h.requests(reportPath).size(), 1u); // never reported before
    }
}

TEST(SyncEngineCycle, NewSignatureSetsThePollIntervalOfAtLeastAMinute) {
    struct Case {
        std::int64_t offered;
        std::int64_t kept;
    };
    // Worked values: an offered 10 seconds is raised to 60, while 61 and 7200 are kept as offered.
    for (const Case c : {Case{10, 60}, Case{61, 61}, Case{7200, 7200}}) {
        SCOPED_TRACE(c.offered);
        SyncEngineHarness h;
        h.server.script("GET", signaturePath, signatureAnswer(payload("c2", 2, false, c.offered)));
        h.server.script("POST", reportPath, reportAnswer(true));
        HelperState state = h.connectedState();
        // Three earlier failures, reset to zero by the successful fetch.
        state.fetchFailures = 3;
        SyncEngine& engine = h.start(state);
        engine.sync(true, false);
        EXPECT_EQ(engine.state().pollIntervalSeconds, c.kept);
        EXPECT_EQ(engine.state().signature, payload("c2", 2, false, c.offered));
        EXPECT_EQ(engine.state().lastFetchAt, h.clock.now());
        EXPECT_EQ(engine.state().fetchFailures, 0);
        // After a successful fetch, the next one is exactly the kept interval away.
        EXPECT_EQ(h.secondsUntilNextFetch(), double(c.kept));
    }
}

TEST(SyncEngineCycle, UnchangedKeepsTheCachedSignatureAndSendsItsChecksum) {
    SyncEngineHarness h;
    h.server.script("GET", signaturePath, FakeServer::Answer{304, "", {}});
    h.server.script("POST", reportPath, reportAnswer(true));
    HelperState state = h.connectedState();
    // The cached payload carries its own 900-second interval, and notPublished is set to show that
    // a 304 clears it.
    state.signature = payload("c1", 1, false, 900);
    state.notPublished = true;
    SyncEngine& engine = h.start(state);
    engine.sync(true, false);

    const auto fetches = h.requests(signaturePath);
    ASSERT_EQ(fetches.size(), 1u);
    // The conditional request sends the cached checksum in quotes and the device token as a bearer
    // token.
    EXPECT_EQ(fetches[0].header("If-None-Match"), "\"c1\"");
    EXPECT_EQ(fetches[0].header("Authorization"), "Bearer " + testing::deviceToken);
    EXPECT_EQ(engine.state().signature, payload("c1", 1, false, 900));
    EXPECT_FALSE(engine.state().notPublished);
    EXPECT_EQ(engine.state().pollIntervalSeconds, 1800); // the signature's own interval is not taken
    EXPECT_EQ(h.secondsUntilNextFetch(), 1800.0);
}

TEST(SyncEngineCycle, NotPublishedDropsTheCacheAndRemovesNothing) {
    SyncEngineHarness h;
    h.server.script("GET", signaturePath, testing::errorAnswer(404, "not_published"));
    h.server.script("POST", reportPath, reportAnswer(true));
    HelperState state = h.connectedState();
    state.signature = payload();
    h.fake->healthAnswer = SignatureHealth::healthy(testing::FakeInstaller::sampleRecord());
    SyncEngine& engine = h.start(state);

    EXPECT_EQ(engine.sync(true, false), HelperStatus::notPublished());
    // The cache is dropped, but the installed signature stays: nothing is removed or installed.
    EXPECT_FALSE(engine.state().signature);
    EXPECT_TRUE(engine.state().notPublished);
    EXPECT_EQ(h.fake->removeCalls, 0);
    EXPECT_TRUE(h.fake->installs.empty());
    // The installed signature is still what the report describes.
    ASSERT_EQ(h.reports().size(), 1u);
    // The report takes the installed checksum from the health answer, here the sample record's
    // "c1".
    EXPECT_EQ(h.reports()[0].installedChecksum, "c1");
}

TEST(SyncEngineCycle, FailedFirstFetchWithNothingCachedIsNotPublished) {
    SyncEngineHarness h;
    h.server.script("GET", signaturePath, testing::errorAnswer(503, "busy"));
    h.server.script("POST", reportPath, reportAnswer(true));
    // With nothing cached, a failed first fetch shows as notPublished, and apply still runs once.
    EXPECT_EQ(h.start(h.connectedState()).sync(true, false), HelperStatus::notPublished());
    EXPECT_EQ(h.fake->healthCalls, 1);
}

// The wait after a failed fetch, by failure and consecutive count.
TEST(SyncEngineCycle, BackoffTable) {
    using Fields = FakeServer::Fields;
    struct Case {
        const char* name;
        std::optional<FakeServer::Answer> answer; // none: the connection is refused
        std::int64_t failuresBefore;
        double jitter;
        double delay;
        bool networkFlag;
    };
    // A 503 that can carry extra header fields such as Retry-After.
    const auto busy = [](Fields fields = {}) { return testing::errorAnswer(503, "busy", std::move(fields)); };
    const auto redirectTo = [](std::string location) {
        return FakeServer::Answer{302, "", {{"Location", std::move(location)}}};
    };
    // Worked values: the base wait starts at 60 seconds and doubles with each earlier failure (one
    // gives 120, five give 1920). It stops at 3600 and is then scaled by jitter, so 48 to 72 for a
    // first failure and 2880 to 4320 once capped. A Retry-After wins when longer (900 over 72),
    // loses to a longer jittered wait (60 over 30), and is capped at 604800 seconds. A 400,
    // another 404 and a cross-origin redirect wait the 1800-second poll interval, unjittered.
    const Case cases[] = {
        {"first failure, lowest jitter", busy(), 0, 0.8, 48, false},
        {"first failure, highest jitter", busy(), 0, 1.2, 72, false},
        {"second failure", busy(), 1, 1.0, 120, false},
        {"sixth failure", busy(), 5, 1.0, 1920, false},
        {"seventh failure, lowest jitter", busy(), 6, 0.8, 2880, false},
        {"seventh failure, highest jitter", busy(), 6, 1.2, 4320, false},
        {"hundredth failure", busy(), 99, 1.2, 4320, false},
        {"counter at its top", busy(), std::numeric_limits<std::int64_t>::max(), 1.0, 3600, false},
        {"Retry-After 900 wins", busy({{"Retry-After", "900"}}), 0, 1.2, 900, false},
        {"jitter above a short Retry-After", testing::errorAnswer(429, "slow", {{"Retry-After", "30"}}), 0,
         1.0, 60, false},
        {"Retry-After beyond a week", busy({{"Retry-After", "99999999"}}), 0, 1.0, 604800, false},
        {"a 400 waits one poll interval", testing::errorAnswer(400, "bad", {{"Retry-After", "900"}}), 0, 1.2,
         1800, false},
        {"a 404 of another kind", testing::errorAnswer(404, "gone"), 4, 0.8, 1800, false},
        {"an unreadable answer", FakeServer::Answer::json(200, "{}"), 0, 1.0, 60, false},
        {"no connection", std::nullopt, 0, 1.0, 60, true},
        // Retrying soon cannot help until the server's address changes.
        {"a redirect to another origin", redirectTo("http://127.0.0.1:1/api/helper/v1/signature"), 0, 1.2,
         1800, false},
        // As the platform's URL loading reports it: a network failure.
        {"a redirect loop", redirectTo(signaturePath), 0, 1.0, 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncEngineHarness h;
        // Gives a base URL where nothing listens, used for the case without a scripted answer.
        testing::ClosedPort closed;
        HelperState state = h.connectedState();
        if (c.answer)
            h.server.script("GET", signaturePath, *c.answer);
        else
            state.baseURL = closed.baseURL();
        state.fetchFailures = c.failuresBefore;
        state.signature = payload();
        // Due a second ago, so the unforced sync below fetches.
        state.nextFetchAt = h.clock.now() - 1s;
        h.jitter = c.jitter;
        SyncEngine& engine = h.start(state);
        engine.sync(false, false);

        // The counter saturates: at its maximum it stays there instead of overflowing.
        const std::int64_t expected = c.failuresBefore == std::numeric_limits<std::int64_t>::max()
                                          ? c.failuresBefore
                                          : c.failuresBefore + 1;
        EXPECT_EQ(engine.state().fetchFailures, expected);
        EXPECT_NEAR(h.secondsUntilNextFetch(), c.delay, 1e-6);
        // Only a refused connection and a redirect loop set this flag; an unreadable 200 or a
        // server error does not.
        EXPECT_EQ(engine.state().networkFailedSinceReport, c.networkFlag);
        EXPECT_EQ(engine.state().signature, payload()); // the cache stays
        // lastFetchAt is set only by a fetch that gets through.
        EXPECT_FALSE(engine.state().lastFetchAt);
    }
}

// The server redirects the signature request to another host: nothing reaches that host, and
// the failure shows in the report and in the status (never as "not published" or "up to date")
// until a fetch gets through again.
TEST(SyncEngineCycle, ACrossOriginRedirectIsItsOwnFailure) {
    // The code is taken from the engine's constant, so the checks do not repeat its text.
    const std::string code(SyncEngine::crossOriginRedirectCode);
    struct Case {
        const char* name;
        bool cached;
        SignatureHealth health;
        HelperStatus status;
    };
    const auto record = testing::FakeInstaller::sampleRecord();
    const Case cases[] = {
        {"nothing cached", false, SignatureHealth::notInstalled(), HelperStatus::failed(code)},
        {"cached and installed", true, SignatureHealth::healthy(record), HelperStatus::failed(code)},
        // Damage the user can act on keeps its own status; the report still names the redirect.
        {"cached and damaged", true, SignatureHealth::damaged(record, {SignatureDamage::fileChanged}),
         HelperStatus::damaged()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncEngineHarness h;
        // A second server stands for the other origin; it must never see a request.
        FakeServer elsewhere;
        h.server.script("GET", signaturePath,
                        FakeServer::Answer{302, "", {{"Location", elsewhere.baseURL() + signaturePath}}});
        h.server.script("POST", reportPath, reportAnswer(true));
        HelperState state = h.connectedState();
        if (c.cached)
            state.signature = payload();
        h.fake->healthAnswer = c.health;
        SyncEngine& engine = h.start(state);

        EXPECT_EQ(engine.sync(true, false), c.status);
        EXPECT_TRUE(elsewhere.requests().empty());
        ASSERT_EQ(h.reports().size(), 1u);
        EXPECT_EQ(h.reports()[0].errors, std::vector<std::string>{code});
        // One counted failure, not a network one, and the next fetch comes after the 1800-second
        // poll interval.
        EXPECT_EQ(engine.state().fetchFailures, 1);
        EXPECT_FALSE(engine.state().networkFailedSinceReport);
        EXPECT_EQ(h.secondsUntilNextFetch(), 1800.0);
        EXPECT_TRUE(h.fake->installs.empty());
    }
}

TEST(SyncEngineCycle, ARefusedRedirectLastsUntilAFetchGetsThrough) {
    const std::string code(SyncEngine::crossOriginRedirectCode);
    SyncEngineHarness h;
    h.server.script("GET", signaturePath,
                    FakeServer::Answer{308, "", {{"Location", "https://127.0.0.1:1/"}}});
    h.server.script("POST", reportPath, reportAnswer(true));
    h.fake->healthAnswer = SignatureHealth::healthy(testing::FakeInstaller::sampleRecord());
    SyncEngine& engine = h.start(h.settledState(payload()));
    EXPECT_EQ(engine.sync(true, false), HelperStatus::failed(code));

    // Syncs before the next fetch is due still say so, and report nothing new.
    h.clock.advance(60s);
    // A minute later the fetch is not due, so there is no request and no new report, yet the
    // status still names the redirect.
    EXPECT_EQ(engine.sync(false, false), HelperStatus::failed(code));
    EXPECT_EQ(h.requests(signaturePath).size(), 1u);
    EXPECT_EQ(h.reports().size(), 1u);

    // rescript replaces the scripted answer. A 304 that gets through clears the failure, and the
    // next report carries no errors.
    h.server.rescript("GET", signaturePath, FakeServer::Answer{304, "", {}});
    EXPECT_EQ(engine.sync(true, false), HelperStatus::upToDate());
    ASSERT_EQ(h.reports().size(), 2u);
    EXPECT_TRUE(h.reports()[1].errors.empty());
}

// A damaged keyring item (a token with CR, LF or NUL) can never be sent: the engine forgets it
// and asks for a new link, as after a 401, instead of failing every request as a network error.
TEST(SyncEngineCycle, ATokenThatCannotBeSentAsksForAReconnect) {
    // The in-memory store always runs; the system keyring joins only where a test keyring is
    // available.
    std::vector<bool> keyrings{false};
    if (testing::testKeyringAvailable())
        keyrings.push_back(true);
    // A trailing LF, a trailing CR, an embedded NUL (the explicit length 12 keeps it) and a CR LF
    // followed by a header line.
    const std::string tokens[] = {"device-token\n", "device-token\r", std::string("device\0token", 12),
                                  "device-token\r\nX-Other: 1"};
    for (const bool keyring : keyrings) {
        std::optional<testing::KeyringLock> lock;
        if (keyring)
            lock.emplace(false);
        for (const std::string& token : tokens) {
            SCOPED_TRACE(std::string(keyring ? "keyring, " : "memory, ") + std::to_string(token.size()));
            SyncEngineHarness h;
            if (keyring)
                h.tokens =
                    std::make_shared<KeychainTokenStore>("corvanelle.test." + newUuid(), "device-token");
            HelperState state = h.connectedState();
            state.signature = payload();
            state.nextFetchAt = h.clock.now() - 1s;
            SyncEngine& engine = h.start(state, false);
            h.tokens->write(token);
            // The store gives the token back unchanged, so the rejection comes from the engine.
            ASSERT_EQ(h.tokens->read(), token);

            // The engine asks for a new link and forgets the token and the device id. It leaves
            // the failure counter, the network flag and nextFetchAt as they were, sends nothing,
            // skips the health check and saves the result.
            EXPECT_EQ(engine.sync(true, false), HelperStatus::needsReconnect());
            EXPECT_EQ(h.tokens->read(), std::nullopt);
            EXPECT_TRUE(engine.state().needsReconnect);
            EXPECT_FALSE(engine.state().deviceId);
            EXPECT_EQ(engine.state().fetchFailures, 0);
            EXPECT_FALSE(engine.state().networkFailedSinceReport);
            EXPECT_EQ(engine.state().nextFetchAt, h.clock.now() - 1s);
            EXPECT_TRUE(h.server.requests().empty());
            EXPECT_EQ(h.fake->healthCalls, 0);
            EXPECT_EQ(h.savedState(), engine.state());
        }
    }
}

TEST(SyncEngineCycle, UnauthorizedFetchForgetsTheDevice) {
    SyncEngineHarness h;
    h.server.script("GET", signaturePath, testing::errorAnswer(401, "unauthorized"));
    HelperState state = h.connectedState();
    state.signature = payload();
    state.fetchFailures = 2;
    state.nextFetchAt = h.clock.now() - 1s;
    SyncEngine& engine = h.start(state);

    EXPECT_EQ(engine.sync(false, false), HelperStatus::needsReconnect());
    EXPECT_FALSE(h.tokens->read());
    EXPECT_FALSE(engine.state().deviceId);
    EXPECT_TRUE(engine.state().needsReconnect);
    EXPECT_EQ(engine.state().fetchFailures, 2); // not counted
    // nextFetchAt is left as it was, not moved by backoff.
    EXPECT_EQ(engine.state().nextFetchAt, h.clock.now() - 1s);
    // A 401 on the fetch stops the sync before apply and report.
    EXPECT_EQ(h.fake->healthCalls, 0);
    EXPECT_TRUE(h.requests(reportPath).empty());
    EXPECT_EQ(h.savedState(), engine.state());

    // Only a new link helps: later syncs ask nobody.
    EXPECT_EQ(engine.sync(true, false), HelperStatus::needsReconnect());
    EXPECT_EQ(h.requests(signaturePath).size(), 1u);
}

TEST(SyncEngineCycle, UnauthorizedReportForgetsTheDeviceAfterApplying) {
    SyncEngineHarness h;
    h.server.script("POST", reportPath, testing::errorAnswer(401, "unauthorized"));
    HelperState state = h.connectedState();
    state.signature = payload();
    state.nextFetchAt = h.clock.now() + 1h;
    SyncEngine& engine = h.start(state);

    // Apply still runs before the report, as the one install shows. The 401 then forgets the
    // device, and lastReportAt stays empty.
    EXPECT_EQ(engine.sync(false, false), HelperStatus::needsReconnect());
    EXPECT_EQ(h.fake->installs.size(), 1u);
    EXPECT_FALSE(h.tokens->read());
    EXPECT_FALSE(engine.state().deviceId);
    EXPECT_FALSE(engine.state().lastReportAt);
}

// A report that names a newer signature fetches it at once, but never twice in one sync and
// never after a sync that already fetched it.
TEST(SyncEngineCycle, ExtraFetchHappensExactlyOnce) {
    struct Case {
        const char* name;
        bool due;
        std::vector<FakeServer::Answer> fetchAnswers;
        std::size_t fetches;
        std::size_t reports;
        std::size_t installs;
    };
    const auto busy = testing::errorAnswer(503, "busy");
    // Worked cases, with cached version 1 and every report naming version 2. Not due: there is no
    // regular fetch, the report triggers one fetch of "c2", and "c2" is applied and reported
    // again, so the sync installs twice ("c1", then "c2"). If the regular fetch succeeded, even
    // with version 1, the report triggers nothing. If it failed, the report triggers one more
    // fetch; a second failure ends the sync, while a success applies and reports "c2".
    const Case cases[] = {
        {"not due: one extra fetch, apply and report", false, {signatureAnswer(payload("c2", 2))}, 1, 2, 2},
        {"fetched: no extra fetch", true, {signatureAnswer(payload("c1", 1))}, 1, 1, 1},
        {"fetch failed: extra fetch, which fails too", true, {busy}, 2, 1, 1},
        {"fetch failed: extra fetch succeeds", true, {busy, signatureAnswer(payload("c2", 2))}, 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncEngineHarness h;
        for (const auto& answer : c.fetchAnswers)
            h.server.script("GET", signaturePath, answer);
        h.server.script("POST", reportPath, reportAnswer(false, 2)); // always names version 2
        HelperState state = h.connectedState();
        state.signature = payload("c1", 1);
        // Whether the regular fetch runs before the report depends on c.due alone.
        state.nextFetchAt = h.clock.now() + (c.due ? -1s : 1s);
        SyncEngine& engine = h.start(state);
        engine.sync(false, false);

        EXPECT_EQ(h.requests(signaturePath).size(), c.fetches);
        EXPECT_EQ(h.requests(reportPath).size(), c.reports);
        EXPECT_EQ(h.fake->installs.size(), c.installs);
        EXPECT_EQ(engine.status(), HelperStatus::upToDate());
    }
}

TEST(SyncEngineCycle, EverySyncEndsBySavingTheState) {
    SyncEngineHarness h;
    h.server.script("GET", signaturePath, signatureAnswer(payload("c5", 5)));
    h.server.script("POST", reportPath, reportAnswer(true));
    SyncEngine& engine = h.start(h.connectedState());
    // Ten seconds on, so lastCheckAt must show the later time.
    h.clock.advance(10s);
    engine.sync(false, false);
    EXPECT_EQ(engine.lastCheckAt(), h.clock.now());
    // The saved file matches the in-memory state after the sync, including "c5", the checksum of
    // the fetched signature, as the last reported checksum.
    EXPECT_EQ(h.savedState(), engine.state());
    EXPECT_EQ(h.savedState().lastReportedChecksum, "c5");
}

} // namespace
} // namespace corvanelle
