/*
 * Tests connecting with a link, disconnecting, choosing a Mail account and listing accounts, all
 * through SyncEngineHarness with a fake server and a fake installer. A successful connect
 * registers without authorization, stores the returned token, replaces the whole state and syncs
 * at once. Any failure of the server or the token store leaves the state, the saved state and the
 * token as they were. Disconnect clears token and state; when asked to remove the signature, it
 * needs Mail closed and the removal to succeed. Two MemoryTokenStore subclasses stand in for token
 * stores that fail on writing.
 */
#include "CorvanelleCore/installer/InstallerError.h"
#include "CorvanelleHelperKit/client/HelperAPIError.h"
#include "CorvanelleHelperKit/link/PersonLink.h"
#include "tests/support/server/SyncEngineHarness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;
using testing::FakeServer;
using testing::payload;
using testing::registerPath;
using testing::reportAnswer;
using testing::reportPath;
using testing::signaturePath;
using testing::SyncEngineHarness;

// A 43-character token for the link's path.
const std::string token43 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9";

// Builds "<base URL>/s/<token>" and dereferences the parse result, so the tests rely on parse
// accepting this form.
PersonLink linkTo(const FakeServer& server) {
    return *PersonLink::parse(server.baseURL() + "/s/" + token43);
}

// The 201 default is the status connect accepts; the failure table shows that the same body with
// 200 is refused.
FakeServer::Answer registered(int status = 201, std::int64_t pollIntervalSeconds = 30) {
    const nlohmann::json body{{"deviceId", "dev-9"},
                              {"deviceToken", "fresh-token"},
                              {"person", {{"name", "Ann Example"}, {"email", "ann@example.com"}}},
                              {"org", {{"name", "Example Org"}}},
                              {"pollIntervalSeconds", pollIntervalSeconds}};
    return FakeServer::Answer::json(status, body.dump());
}

// A token store whose writes always fail, as a locked keyring would.
class RefusingTokenStore : public MemoryTokenStore {
public:
    using MemoryTokenStore::MemoryTokenStore;
    // Fails only when writing, so connect gets as far as the registration before it throws.
    void write(const std::string&) override { throw TokenStoreError("the keyring is locked"); }
};

// A token store that knows beforehand it cannot write, as where no keyring service runs.
class UnwritableTokenStore : public MemoryTokenStore {
public:
    // Fails in the check before any write, with Reason::unavailable. The failure table shows that
    // connect runs this check before contacting the server.
    void checkWritable() override {
        throw TokenStoreError("no Secret Service", TokenStoreError::Reason::unavailable);
    }
};

TEST(SyncEngineConnect, ReplacesTheStateAfterA401AndFetchesAtOnce) {
    SyncEngineHarness h;
    // The registration offers a 30-second interval, yet the expected state holds 60: an offered
    // interval is raised to at least a minute.
    h.server.script("POST", registerPath, registered(201, 30));
    // Nothing new for a Mac without a cached signature: the interval of the registration stays.
    h.server.script("GET", signaturePath, FakeServer::Answer{304, "", {}});
    h.server.script("POST", reportPath, reportAnswer(true));
    // The old state carries values that must not survive: no device id, the reconnect flag,
    // another account address, a cached "c1", a fetch a day away and four failures.
    HelperState old = h.connectedState();
    old.deviceId.reset();
    old.needsReconnect = true;
    old.mailAccountEmail = "old@example.com";
    old.signature = payload("c1");
    old.nextFetchAt = h.clock.now() + 24h;
    old.fetchFailures = 4;
    SyncEngine& engine = h.start(old, /*withToken=*/false);
    // The registration body below carries these cut to 120 and 40 characters.
    engine.deviceName = std::string(150, 'd');
    engine.osVersion = std::string(50, 'o');

    engine.connect(linkTo(h.server));

    EXPECT_EQ(h.tokens->read(), "fresh-token");
    const auto registrations = h.requests(registerPath);
    ASSERT_EQ(registrations.size(), 1u);
    const auto body = nlohmann::json::parse(registrations[0].body);
    EXPECT_EQ(body["deviceName"], std::string(120, 'd'));
    EXPECT_EQ(body["osVersion"], std::string(40, 'o'));
    // Registration is sent without the device token.
    EXPECT_FALSE(registrations[0].header("Authorization"));

    // Built from scratch, so every field not set here must be back at its default after connect.
    HelperState expected;
    expected.baseURL = h.server.baseURL();
    expected.deviceId = "dev-9";
    expected.personName = "Ann Example";
    expected.personEmail = "ann@example.com";
    expected.orgName = "Example Org";
    expected.pollIntervalSeconds = 60;
    // ...and what the sync right after it did:
    expected.lastFetchAt = h.clock.now();
    // The 304 keeps the raised interval, so the next fetch is 60 seconds away.
    expected.nextFetchAt = h.clock.now() + 60s;
    expected.lastReportAt = h.clock.now();
    // An empty list, not an absent one: the sync after connect reported, and it had no errors.
    expected.lastReportedErrors = std::vector<std::string>{};
    EXPECT_EQ(engine.state(), expected);
    // A 304 with nothing cached leaves no signature, hence notPublished.
    EXPECT_EQ(engine.status(), HelperStatus::notPublished());
    EXPECT_EQ(h.requests(signaturePath).size(), 1u);
    EXPECT_EQ(engine.accountEmail(), "ann@example.com");
    EXPECT_EQ(h.savedState(), expected);
}

TEST(SyncEngineConnect, FailuresChangeNothing) {
    struct Case {
        const char* name;
        FakeServer::Answer answer;
        enum { memory, refusesWrite, unwritable } store;
        std::size_t requests; // a store known to be unwritable stops the connect before the server
    };
    const Case cases[] = {
        {"status 200 instead of 201", registered(200), Case::memory, 1},
        {"link already used", testing::errorAnswer(410, "link_used"), Case::memory, 1},
        {"token store refuses", registered(201), Case::refusesWrite, 1},
        {"token store unwritable", registered(201), Case::unwritable, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncEngineHarness h;
        // Each case installs its own token store before start, so the engine uses it from the
        // beginning.
        if (c.store == Case::refusesWrite)
            h.tokens = std::make_shared<RefusingTokenStore>();
        else if (c.store == Case::unwritable)
            h.tokens = std::make_shared<UnwritableTokenStore>();
        else
            h.tokens = std::make_shared<MemoryTokenStore>();
        h.server.script("POST", registerPath, c.answer);
        HelperState before = h.connectedState();
        before.deviceId.reset();
        before.needsReconnect = true;
        SyncEngine& engine = h.start(before, false);
        const auto savedBefore = h.savedState();

        // Token store failures come out as TokenStoreError. Server failures come out as a
        // HelperAPIError of kind server that carries the answer's status.
        if (c.store != Case::memory) {
            EXPECT_THROW(engine.connect(linkTo(h.server)), TokenStoreError);
        } else {
            try {
                engine.connect(linkTo(h.server));
                ADD_FAILURE() << "connected";
            } catch (const HelperAPIError& error) {
                EXPECT_EQ(error.kind(), HelperAPIError::Kind::server);
                EXPECT_EQ(error.status(), c.answer.status);
            }
        }
        // After the failed connect, the loaded state, its reconnect status, the saved file and the
        // empty token store all remain.
        EXPECT_EQ(engine.state(), before);
        EXPECT_EQ(engine.status(), HelperStatus::needsReconnect());
        EXPECT_EQ(h.savedState(), savedBefore);
        EXPECT_FALSE(h.tokens->read());
        // Every case sends one request, the registration, except the unwritable store, which stops
        // before any.
        EXPECT_EQ(h.server.requests().size(), c.requests);
    }
}

TEST(SyncEngineDisconnect, WithoutRemovalWhileMailRuns) {
    SyncEngineHarness h;
    h.fake->matchAnswer = AccountAssignment::assigned("ann@example.com");
    h.fake->healthAnswer = SignatureHealth::healthy(testing::FakeInstaller::sampleRecord("c1"));
    // A first sync records the assignment, so the test can show that disconnect drops it.
    SyncEngine& engine = h.start(h.settledState(payload("c1")));
    engine.sync(false, false);
    ASSERT_TRUE(engine.accountAssignment());
    h.mailRunning = true;

    // Without removal, a running Mail is no obstacle: nothing is removed, and the token, the state
    // and the saved state are cleared.
    engine.disconnect(false);
    EXPECT_EQ(h.fake->removeCalls, 0);
    EXPECT_FALSE(h.tokens->read());
    EXPECT_EQ(engine.state(), HelperState{});
    EXPECT_EQ(h.savedState(), HelperState{});
    EXPECT_EQ(engine.status(), HelperStatus::notConnected());
    EXPECT_FALSE(engine.accountAssignment());
    // The time of the last check outlives the disconnect.
    EXPECT_TRUE(engine.lastCheckAt());

    EXPECT_EQ(engine.sync(true, false), HelperStatus::notConnected());
    EXPECT_TRUE(h.server.requests().empty()); // the server is never told
}

TEST(SyncEngineDisconnect, RemovalRefusedOrFailedChangesNothing) {
    for (const bool mailRunning : {true, false}) {
        SCOPED_TRACE(mailRunning ? "Mail runs" : "removal fails");
        SyncEngineHarness h;
        // removeError is locked in both cases. With Mail running, the engine refuses before
        // calling remove and throws its own locked error reading "Mail is open". Otherwise remove
        // is called once and its error passes through with its path.
        h.fake->removeError = std::make_exception_ptr(InstallerError::locked("/x/AllSignatures.plist"));
        h.mailRunning = mailRunning;
        const HelperState state = h.settledState(payload("c1"));
        SyncEngine& engine = h.start(state);
        try {
            engine.disconnect(true);
            ADD_FAILURE() << "disconnected";
        } catch (const InstallerError& error) {
            EXPECT_EQ(error.kind(), InstallerError::Kind::locked);
            EXPECT_EQ(error.text(), mailRunning ? "Mail is open" : "/x/AllSignatures.plist");
        }
        EXPECT_EQ(h.fake->removeCalls, mailRunning ? 0 : 1);
        // The token, the state and the saved state all stay as they were after either failure.
        EXPECT_EQ(h.tokens->read(), testing::deviceToken);
        EXPECT_EQ(engine.state(), state);
        EXPECT_EQ(h.savedState(), state);
    }
}

TEST(SyncEngineDisconnect, WithRemoval) {
    SyncEngineHarness h;
    SyncEngine& engine = h.start(h.settledState(payload("c1")));
    // With Mail closed and no remove error, removal runs once and everything is cleared.
    engine.disconnect(true);
    EXPECT_EQ(h.fake->removeCalls, 1);
    EXPECT_FALSE(h.tokens->read());
    EXPECT_EQ(h.savedState(), HelperState{});
}

TEST(SyncEngineChooseAccount, KeepsTheAddressAsGivenAndSyncsWithoutFetching) {
    SyncEngineHarness h;
    h.server.script("POST", reportPath, reportAnswer(true));
    // A healthy record without account keys, so each sync asks for a match to assign.
    const auto noKeys = [] {
        InstalledSignature record = testing::FakeInstaller::sampleRecord("c1");
        record.accountKeys.reset();
        return SignatureHealth::healthy(record);
    }();
    h.fake->healthAnswer = noKeys;
    h.fake->matchAnswer = AccountAssignment::assigned("ann@example.com");
    h.fake->installAccount = AccountAssignment::assigned("ann@example.com");
    h.mailRunning = true;
    SyncEngine& engine = h.start(h.settledState(payload("c1")));
    // Mail running defers the assignment, but the found account is already recorded.
    EXPECT_EQ(engine.sync(false, false), HelperStatus::waitingForMail(PendingWrite::assign));
    EXPECT_EQ(engine.accountAssignment(), AccountAssignment::assigned("ann@example.com"));

    h.fake->matchAnswer = AccountAssignment::notFound();
    h.fake->healthAnswer = noKeys;
    h.mailRunning = false;
    // The address is neither trimmed nor lower-cased: the state, the saved state, the account
    // e-mail and the match call all get it exactly as given.
    engine.chooseAccount(" Work@Example.ORG ");
    EXPECT_EQ(engine.state().mailAccountEmail, " Work@Example.ORG ");
    EXPECT_EQ(engine.accountEmail(), " Work@Example.ORG ");
    EXPECT_EQ(h.savedState().mailAccountEmail, " Work@Example.ORG ");
    EXPECT_EQ(h.fake->matches.back(), " Work@Example.ORG ");
    // chooseAccount replaces the earlier assignment with the new match result and syncs without
    // fetching. A notFound leaves the status up to date, but the single report names
    // ACCOUNT_NOT_FOUND.
    EXPECT_EQ(engine.accountAssignment(), AccountAssignment::notFound());
    EXPECT_EQ(engine.status(), HelperStatus::upToDate());
    EXPECT_TRUE(h.requests(signaturePath).empty());
    ASSERT_EQ(h.reports().size(), 1u);
    EXPECT_EQ(h.reports()[0].errors, std::vector<std::string>{"ACCOUNT_NOT_FOUND"});
}

TEST(SyncEngine, MailAccountsComeFromTheInstallerUnchanged) {
    SyncEngineHarness h;
    SyncEngine& engine = h.start(HelperState{});
    h.fake->accounts = std::vector<MailAccount>{{"ann@example.com", {"K1", "K2"}}};
    // The engine passes the installer's list through unchanged, and also passes on the absence of
    // a list.
    EXPECT_EQ(engine.mailAccounts(), h.fake->accounts);
    h.fake->accounts.reset();
    EXPECT_FALSE(engine.mailAccounts());
}

} // namespace
} // namespace corvanelle
