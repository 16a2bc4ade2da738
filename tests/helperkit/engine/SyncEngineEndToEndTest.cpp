/*
 * Runs the sync engine end to end against a fake HTTP server and the real signature installer,
 * which works on a temporary Mail signatures folder. The fixture builds the store and wraps the
 * installer in an adapter. connect() scripts the registration, first fetch and report answers and
 * starts the engine, then rescripts the fetch to 304 so later syncs see the cached version until a
 * test rescripts it. The tests then drive sync() and disconnect() with the harness clock and its
 * mailRunning flag. They check the requests, reports and saved state, and compare the folder's
 * bytes before and after.
 */
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/format/MailSignatureFile.h"
#include "CorvanelleCore/installer/InstallerError.h"
#include "CorvanelleHelperKit/engine/SignatureInstallerAdapter.h"
#include "CorvanelleHelperKit/link/PersonLink.h"
#include "tests/support/common/TestFiles.h"
#include "tests/support/server/SyncEngineHarness.h"
#include "tests/support/store/InstallerHarness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeServer;
using testing::InstallerHarness;
using testing::MailStore;
using testing::payload;
using testing::registerPath;
using testing::reportAnswer;
using testing::reportPath;
using testing::signatureAnswer;
using testing::signaturePath;

// Person link path appended to the fake server's base URL; the full URL is what registration must
// send back as personToken.
const std::string personLink = "/s/abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9";

// The real installer on a temporary Mail store (someone else's signature beside ours, Ann's IMAP
// account), driven by the engine over real HTTP.
class SyncEngineEndToEnd : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so installer exists before local reads
    // installer.mail and before h wraps installer.installer; reordering the fields below would use
    // them before they are built.
    SyncEngineEndToEnd()
        : local(installer.mail.store(StoreKind::local, 10)),
          h(std::make_shared<SignatureInstallerAdapter>(installer.installer)) {
        // Seeds a foreign signature for alice and one IMAP account, so the tests can check that
        // ours is added beside hers, assigned to ACCT-ANN, and removed again without touching
        // hers.
        local.signature(testing::alice.uniqueId, "<p>Alice</p>", "")
            .index({testing::alice})
            .accountsMap({MailStore::imapAccount("ACCT-ANN", "ann@example.com")});
    }

    // Connects with the first version published, then has the server answer 304 to the cached one.
    SyncEngine& connect(bool autoRepair = false) {
        // The 3600 s poll interval is matched by tests that advance the clock 3601 s before an
        // ordinary sync is expected to fetch again.
        const nlohmann::json registered{{"deviceId", "dev-1"},
                                        {"deviceToken", "token-1"},
                                        {"person", {{"name", "Ann Example"}, {"email", "ann@example.com"}}},
                                        {"org", {{"name", "Example Org"}}},
                                        {"pollIntervalSeconds", 3600}};
        h.server.script("POST", registerPath, FakeServer::Answer::json(201, registered.dump()));
        h.server.script("GET", signaturePath, signatureAnswer(payload("c1", 1, autoRepair)));
        h.server.script("POST", reportPath, reportAnswer(true));
        // Starts from an empty state so that connect() has to register before it fetches, installs
        // and reports.
        SyncEngine& engine = h.start(HelperState{}, false);
        engine.connect(*PersonLink::parse(h.server.baseURL() + personLink));
        // The versioned answer has already been used by connect, so every later fetch gets 304 Not
        // Modified unless a test rescripts it.
        h.server.rescript("GET", signaturePath, FakeServer::Answer{304, "", {}});
        return engine;
    }

    // The installer's file for our signature, named by uuid(1), the same id the index check in
    // ConnectInstallsAndReports expects.
    fs::path ourFile() const { return local.path(InstallerHarness::uuid(1) + ".mailsignature"); }
    // Our signature file rewritten as a user would; returns the new bytes.
    Bytes editByHand() {
        // A well-formed signature file with other HTML and another id but the same Mail build and
        // product marker, so it still parses yet no longer matches what the installer wrote.
        const Bytes edited = MailSignatureFile::make("<p>Edited by hand</p>", InstallerHarness::uuid(99),
                                                     MailStore::mailBuild, MailSignatureFile::productMarker)
                                 .encoded();
        // Only our file is replaced; the index and installed.json stay as they were, and the
        // engine then sees the mismatch as damage.
        local.write(ourFile().filename().string(), edited);
        return edited;
    }
    std::string installedHTML() const { return MailSignatureFile::parse(FileOps::readFile(ourFile())).html; }
    // Mail's whole signatures folder and our record, byte for byte.
    std::map<std::string, Bytes> everything() const {
        // A snapshot of every file plus the installer's record, so equal snapshots prove that
        // nothing at all was written.
        auto files = testing::folderBytes(local.dir());
        files["installed.json"] = FileOps::readFile(installer.installer.stateURL);
        return files;
    }

    InstallerHarness installer;
    MailStore local;
    testing::SyncEngineHarness h;
};

// Covers a first connect: one registration carrying the link and device details, the stored token,
// one unconditional fetch that uses it, the install beside alice's entry and assignment to Ann's
// account, one report, and a state file only its owner can read.
TEST_F(SyncEngineEndToEnd, ConnectInstallsAndReports) {
    SyncEngine& engine = connect();

    const auto registrations = h.requests(registerPath);
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].method, "POST");
    // Compared as a string, so key order and the absence of spaces are part of the contract.
    EXPECT_EQ(registrations[0].body, R"({"personToken":")" + h.server.baseURL() + personLink +
                                         R"(","deviceName":"Ann's laptop","helperVersion":"2.0.0",)"
                                         R"("osVersion":"Debian 12","platform":"macos"})");
    EXPECT_EQ(h.tokens->read(), "token-1");

    const auto fetches = h.requests(signaturePath);
    ASSERT_EQ(fetches.size(), 1u);
    // Nothing is cached yet, so the first fetch carries no If-None-Match.
    EXPECT_FALSE(fetches[0].header("If-None-Match"));
    EXPECT_EQ(fetches[0].header("Authorization"), "Bearer token-1");

    EXPECT_EQ(engine.status(), HelperStatus::upToDate());
    EXPECT_EQ(engine.accountAssignment(), AccountAssignment::assigned("ann@example.com"));
    const auto record = installer.installer.state();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->checksum, "c1");
    EXPECT_EQ(testing::indexEntries(local),
              (std::vector<SignatureEntry>{testing::alice, {InstallerHarness::uuid(1), "Corvanelle", true}}));
    EXPECT_EQ(testing::accountSignatures(local, "ACCT-ANN"),
              std::vector<std::string>{InstallerHarness::uuid(1)});
    EXPECT_NE(installedHTML().find("<p>Ann Example</p>"), std::string::npos);

    const auto reports = h.reports();
    ASSERT_EQ(reports.size(), 1u);
    // Version 1, checksum c1, not repaired and no error codes.
    EXPECT_EQ(reports[0], (ReportBody{"2.0.0", "Debian 12", 1, "c1", false, {}}));
    EXPECT_EQ(h.requests(reportPath)[0].header("Authorization"), "Bearer token-1");

    const HelperState saved = h.savedState();
    // The state written to disk must equal the engine's in-memory state.
    EXPECT_EQ(saved, engine.state());
    EXPECT_EQ(saved.deviceId, "dev-1");
    EXPECT_EQ(saved.signature, payload("c1", 1));
    EXPECT_EQ(saved.lastReportedChecksum, "c1");
    // Masking with perms::all keeps only the permission bits, so exactly 0600 passes and any group
    // or other bit fails.
    EXPECT_EQ(fs::status(h.stateURL()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// A server that moved its API on its own origin still gets its signature installed.
TEST_F(SyncEngineEndToEnd, ASameOriginRedirectIsFollowedAndTheSignatureInstalls) {
    // A 308 with a relative Location on the same origin; the request to the new path must still
    // carry the bearer token.
    h.server.script("GET", signaturePath, FakeServer::Answer{308, "", {{"Location", "/v2/signature"}}});
    h.server.script("GET", "/v2/signature", signatureAnswer(payload("c1", 1)));
    h.server.script("POST", reportPath, reportAnswer(true));
    // connectedState() skips registration, so this sync starts at the fetch.
    SyncEngine& engine = h.start(h.connectedState());

    EXPECT_EQ(engine.sync(true, false), HelperStatus::upToDate());
    const auto moved = h.requests("/v2/signature");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].header("Authorization"), "Bearer " + testing::deviceToken);
    EXPECT_NE(installedHTML().find("<p>Ann Example</p>"), std::string::npos);
    ASSERT_TRUE(installer.installer.state());
    EXPECT_EQ(installer.installer.state()->checksum, "c1");
    EXPECT_EQ(h.reports(), (std::vector<ReportBody>{{"2.0.0", "Debian 12", 1, "c1", false, {}}}));
}

// After 3601 s an ordinary sync fetches again with the cached checksum, gets 304 and writes
// nothing. A second report is sent only once more than a day has passed since the first, and it
// repeats the first.
TEST_F(SyncEngineEndToEnd, UnchangedWritesNothingAndReportsDaily) {
    SyncEngine& engine = connect();
    const auto before = everything();

    h.clock.advance(3601s);
    EXPECT_EQ(engine.sync(false, false), HelperStatus::upToDate());
    const auto fetches = h.requests(signaturePath);
    ASSERT_EQ(fetches.size(), 2u);
    // The conditional fetch sends the cached checksum wrapped in double quotes.
    EXPECT_EQ(fetches[1].header("If-None-Match"), "\"c1\"");
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(h.reports().size(), 1u); // not due yet

    // Total elapsed time becomes 3601 + (86400 − 3601 + 1) = 86401 s, one second past a day.
    h.clock.advance(86400s - 3601s + 1s);
    EXPECT_EQ(engine.sync(false, false), HelperStatus::upToDate());
    EXPECT_EQ(everything(), before);
    const auto reports = h.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], reports[0]);
}

TEST_F(SyncEngineEndToEnd, NewVersionIsInstalledAndReported) {
    SyncEngine& engine = connect();
    // Version 2 with changed HTML replaces our file in place: the index keeps two entries, and a
    // second report names version 2 and c2.
    SignaturePayload second = payload("c2", 2);
    second.html = "<p>Ann Example, new title</p>";
    h.server.rescript("GET", signaturePath, signatureAnswer(second));

    EXPECT_EQ(engine.sync(true, false), HelperStatus::upToDate());
    EXPECT_EQ(installer.installer.state()->checksum, "c2");
    EXPECT_NE(installedHTML().find("new title"), std::string::npos);
    EXPECT_EQ(testing::indexEntries(local).size(), 2u);
    const auto reports = h.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].installedVersion, 2);
    EXPECT_EQ(reports[1].installedChecksum, "c2");
}

// A 404 not_published clears the signature cached in the engine's state but removes no file or
// record, and installer health stays healthy.
TEST_F(SyncEngineEndToEnd, NotPublishedRemovesNothing) {
    SyncEngine& engine = connect();
    const auto before = everything();
    h.server.rescript("GET", signaturePath, testing::errorAnswer(404, "not_published"));

    EXPECT_EQ(engine.sync(true, false), HelperStatus::notPublished());
    EXPECT_FALSE(engine.state().signature);
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(installer.installer.health().kind(), SignatureHealth::Kind::healthy);
}

// A 401 drops the stored token and device id and saves needsReconnect, leaving every installed
// file as it was.
TEST_F(SyncEngineEndToEnd, UnauthorizedNeedsANewLink) {
    SyncEngine& engine = connect();
    const auto before = everything();
    h.server.rescript("GET", signaturePath, testing::errorAnswer(401, "revoked"));

    EXPECT_EQ(engine.sync(true, false), HelperStatus::needsReconnect());
    EXPECT_FALSE(h.tokens->read());
    const HelperState saved = h.savedState();
    EXPECT_FALSE(saved.deviceId);
    EXPECT_TRUE(saved.needsReconnect);
    EXPECT_FALSE(saved.isConnected());
    EXPECT_EQ(everything(), before);

    // A new engine (the next launch) starts where this one stopped.
    EXPECT_EQ(h.start(saved, false).status(), HelperStatus::needsReconnect());
}

// While Mail runs, writes are held back and the status names the pending kind: install on first
// connect, update once a new version arrives. The report meanwhile still names c1, and once Mail
// closes an ordinary sync performs the held write.
TEST_F(SyncEngineEndToEnd, WhileMailRunsNothingIsWritten) {
    h.mailRunning = true;
    SyncEngine& engine = connect();
    EXPECT_EQ(engine.status(), HelperStatus::waitingForMail(PendingWrite::install));
    EXPECT_FALSE(installer.installer.state());
    EXPECT_EQ(testing::indexEntries(local), std::vector<SignatureEntry>{testing::alice});

    h.mailRunning = false;
    EXPECT_EQ(engine.sync(false, false), HelperStatus::upToDate());
    ASSERT_TRUE(installer.installer.state());
    const auto before = everything();

    h.server.rescript("GET", signaturePath, signatureAnswer(payload("c2", 2)));
    h.mailRunning = true;
    EXPECT_EQ(engine.sync(true, false), HelperStatus::waitingForMail(PendingWrite::update));
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(h.reports().back().installedChecksum, "c1");

    h.mailRunning = false;
    EXPECT_EQ(engine.sync(false, false), HelperStatus::upToDate());
    EXPECT_EQ(installer.installer.state()->checksum, "c2");
}

// Without autoRepair in the payload, a hand-edited file is reported as damaged with a null
// checksum and left as the user wrote it. Only a user-requested sync restores it, stamps
// lastRepairAt and reports repaired.
TEST_F(SyncEngineEndToEnd, HandDamageWaitsForTheUserWithoutAutoRepair) {
    SyncEngine& engine = connect(/*autoRepair=*/false);
    const std::string intact = installedHTML();
    const Bytes edited = editByHand();

    EXPECT_EQ(engine.sync(false, false), HelperStatus::damaged());
    EXPECT_EQ(FileOps::readFile(ourFile()), edited);
    EXPECT_FALSE(engine.state().lastRepairAt);
    EXPECT_EQ(h.reports().back().installedChecksum, std::nullopt);

    // Moving the clock makes lastRepairAt equal to the repair time rather than the connect time.
    h.clock.advance(10s);
    EXPECT_EQ(engine.sync(false, /*userRequested=*/true), HelperStatus::upToDate());
    EXPECT_EQ(installedHTML(), intact);
    EXPECT_EQ(installer.installer.health().kind(), SignatureHealth::Kind::healthy);
    EXPECT_EQ(engine.state().lastRepairAt, h.clock.now());
    EXPECT_TRUE(h.reports().back().repaired);
    EXPECT_EQ(h.reports().back().installedChecksum, "c1");
}

// With autoRepair in the payload, the next ordinary sync restores the file at once and reports
// repaired.
TEST_F(SyncEngineEndToEnd, HandDamageIsRepairedAtOnceWithAutoRepair) {
    SyncEngine& engine = connect(/*autoRepair=*/true);
    const std::string intact = installedHTML();
    editByHand();

    EXPECT_EQ(engine.sync(false, false), HelperStatus::upToDate());
    EXPECT_EQ(installedHTML(), intact);
    EXPECT_EQ(installer.installer.health().kind(), SignatureHealth::Kind::healthy);
    EXPECT_EQ(engine.state().lastRepairAt, h.clock.now());
    EXPECT_TRUE(h.reports().back().repaired);
}

// Disconnecting with removal while Mail runs throws a locked InstallerError and keeps the token,
// the connection and every file. After Mail closes it removes our file, our index entry and the
// record, drops the token and saves an empty state.
TEST_F(SyncEngineEndToEnd, DisconnectWithRemovalWaitsForMailToClose) {
    SyncEngine& engine = connect();
    const auto before = everything();
    h.mailRunning = true;
    // If disconnect returns instead of throwing, ADD_FAILURE marks the test failed.
    try {
        engine.disconnect(true);
        ADD_FAILURE() << "disconnected while Mail runs";
    } catch (const InstallerError& error) {
        EXPECT_EQ(error.kind(), InstallerError::Kind::locked);
        EXPECT_EQ(error.text(), "Mail is open");
    }
    EXPECT_EQ(h.tokens->read(), "token-1");
    EXPECT_TRUE(engine.state().isConnected());
    EXPECT_EQ(everything(), before);

    h.mailRunning = false;
    engine.disconnect(true);
    EXPECT_FALSE(h.tokens->read());
    EXPECT_EQ(testing::indexEntries(local), std::vector<SignatureEntry>{testing::alice});
    EXPECT_FALSE(fs::exists(ourFile()));
    EXPECT_FALSE(installer.installer.state());
    EXPECT_EQ(h.savedState(), HelperState{});
}

} // namespace
} // namespace corvanelle
