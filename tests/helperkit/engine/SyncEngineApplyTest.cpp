/*
 * Drives the apply step of SyncEngine through a table of cases, using a fake installer and a fake
 * server. Each Case sets what the installer answers (health, match, install account, errors),
 * whether Mail runs and whether a signature is cached. One unforced sync then runs with the next
 * fetch an hour away, so only apply and report happen. The checks compare the returned status, the
 * counts of install and match calls, and the one report's error codes, installed checksum and
 * repair flag. Two shorter tests check the fields of an install request and that the display match
 * is asked only once.
 */
#include "CorvanelleCore/installer/InstallerError.h"
#include "tests/support/server/SyncEngineHarness.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;
using testing::FakeInstaller;
using testing::payload;
using testing::reportAnswer;
using testing::reportPath;
using testing::SyncEngineHarness;

// Checksum of the signature every case caches. A healthy record with it counts as current, while
// "c1" marks an older installed signature.
const std::string cached = "c2";

// Starts from the fake installer's sample record with the given checksum and store. With withKeys
// false it clears both accountKeys and accountsMapPath, giving an installed signature with no
// account assigned, which is the input of the "unassigned" cases.
InstalledSignature record(std::string checksum, StoreKind store = StoreKind::local, bool withKeys = true) {
    InstalledSignature installed = FakeInstaller::sampleRecord(std::move(checksum));
    installed.store = store;
    if (!withKeys) {
        installed.accountKeys.reset();
        installed.accountsMapPath.reset();
    }
    return installed;
}

// Damaged records always carry "c2", the cached checksum, so damage cases differ from healthy ones
// only in the damage list and the store.
SignatureHealth damaged(std::vector<SignatureDamage> damage, StoreKind store = StoreKind::local) {
    return SignatureHealth::damaged(record("c2", store), std::move(damage));
}

// One row of the apply step's decisions, seen from outside: what the installer was asked, the
// status, and what the report (always due here: nothing was reported before) carries.
struct Case {
    const char* name;
    // The default notInstalled health sends cases that set no health down the install path.
    SignatureHealth health = SignatureHealth::notInstalled();
    std::exception_ptr healthError = nullptr;
    // When true, the loop caches payload(cached, 2, autoRepair), so autoRepair only matters
    // together with a cached signature.
    bool cachedSignature = true;
    bool autoRepair = false;
    bool userRequested = false;
    bool mailRunning = false;
    bool chosenAccount = true; // false: neither a chosen account nor the person's e-mail
    AccountAssignment match = AccountAssignment::notFound();
    AccountAssignment installAccount = AccountAssignment::assigned("ann@example.com");
    // Thrown by the fake installer's install call; the case still counts that call in installs.
    std::exception_ptr installError = nullptr;

    // Expected results start here. The defaults describe a quiet sync: up to date, no install or
    // match call, no error codes, no installed checksum and no repair.
    HelperStatus status = HelperStatus::upToDate();
    std::size_t installs = 0;
    std::size_t matches = 0;
    std::vector<std::string> codes = {};
    std::optional<std::string> reportedChecksum = std::nullopt;
    bool repaired = false;
};

// Wraps any exception value, an InstallerError or a standard one, so a case can hold either as the
// same exception_ptr type.
template <class E> std::exception_ptr error(E e) {
    return std::make_exception_ptr(std::move(e));
}

TEST(SyncEngineApply, DecisionTable) {
    const auto locked = error(InstallerError::locked("/x/AllSignatures.plist"));
    const auto noAccess = error(InstallerError::fullDiskAccessMissing());
    const auto writeFailed = error(InstallerError::writeFailed("disk full"));
    const auto healthyCached = SignatureHealth::healthy(record(cached));
    const auto healthyOld = SignatureHealth::healthy(record("c1"));
    const auto healthyNoKeys = SignatureHealth::healthy(record(cached, StoreKind::local, false));

    std::vector<Case> cases;
    auto add = [&cases](Case c) { cases.push_back(std::move(c)); };
    // The health check fails: one code, its status, nothing installed.
    add({.name = "check: no Full Disk Access, nothing cached",
         .healthError = noAccess,
         .cachedSignature = false,
         .status = HelperStatus::needsFullDiskAccess(),
         .codes = {"FDA_MISSING"}});
    // A missing Full Disk Access has a status of its own, but a locked store does not and becomes
    // failed with its code.
    add({.name = "check: locked",
         .healthError = locked,
         .status = HelperStatus::failed("MAIL_LOCKED"),
         .codes = {"MAIL_LOCKED"}});
    add({.name = "check: Mail not configured",
         .healthError = error(InstallerError::mailNotConfigured()),
         .status = HelperStatus::mailNotConfigured(),
         .codes = {"MAIL_NOT_CONFIGURED"}});
    // An exception that is no InstallerError falls back to the write-failed code.
    add({.name = "check: a foreign error",
         .healthError = error(std::runtime_error("boom")),
         .status = HelperStatus::failed("SIGNATURE_WRITE_FAILED"),
         .codes = {"SIGNATURE_WRITE_FAILED"}});
    // Nothing cached: nothing written or removed.
    add({.name = "nothing cached, healthy",
         .health = healthyOld,
         .cachedSignature = false,
         .status = HelperStatus::notPublished(),
         .reportedChecksum = "c1"});
    // With damage and nothing cached, no installed checksum is reported, whereas the healthy case
    // above reports its "c1".
    add({.name = "nothing cached, damaged",
         .health = damaged({SignatureDamage::fileMissing}),
         .cachedSignature = false,
         .status = HelperStatus::notPublished()});
    // Healthy.
    add({.name = "healthy, other checksum: update",
         .health = healthyOld,
         .installs = 1,
         .reportedChecksum = cached});
    // Mail running defers the update: no install call, the status names PendingWrite::update, and
    // the report still describes the installed "c1".
    add({.name = "healthy, other checksum, Mail runs",
         .health = healthyOld,
         .mailRunning = true,
         .status = HelperStatus::waitingForMail(PendingWrite::update),
         .reportedChecksum = "c1"});
    // A failed write still counts as one install call, and the report keeps the old checksum.
    add({.name = "healthy, other checksum, write fails",
         .health = healthyOld,
         .installError = writeFailed,
         .status = HelperStatus::failed("SIGNATURE_WRITE_FAILED"),
         .installs = 1,
         .codes = {"SIGNATURE_WRITE_FAILED"},
         .reportedChecksum = "c1"});
    // An unassigned record with a found account leads to one match and then one install that
    // assigns it, after which the cached checksum is reported.
    add({.name = "healthy, unassigned, account found: assign",
         .health = healthyNoKeys,
         .match = AccountAssignment::assigned("ann@example.com"),
         .installs = 1,
         .matches = 1,
         .reportedChecksum = cached});
    add({.name = "healthy, unassigned, account found, Mail runs",
         .health = healthyNoKeys,
         .mailRunning = true,
         .match = AccountAssignment::assigned("ann@example.com"),
         .status = HelperStatus::waitingForMail(PendingWrite::assign),
         .matches = 1,
         .reportedChecksum = cached});
    // The default match is notFound: the code is reported, but the status stays up to date and
    // nothing is installed.
    add({.name = "healthy, unassigned, account not found",
         .health = healthyNoKeys,
         .matches = 1,
         .codes = {"ACCOUNT_NOT_FOUND"},
         .reportedChecksum = cached});
    // Unreadable accounts add no error code, unlike an account that is not found.
    add({.name = "healthy, unassigned, accounts unreadable",
         .health = healthyNoKeys,
         .match = AccountAssignment::noAccess(),
         .matches = 1,
         .reportedChecksum = cached});
    // Without a chosen account or the person's e-mail there is nothing to match, so no match call
    // is made.
    add({.name = "healthy, unassigned, no address",
         .health = healthyNoKeys,
         .chosenAccount = false,
         .reportedChecksum = cached});
    // An already assigned, current record needs no install. The single match only fills the
    // displayed assignment, and its notFound adds no code.
    add({.name = "healthy, assigned: a match for display only",
         .health = healthyCached,
         .match = AccountAssignment::notFound(),
         .matches = 1,
         .reportedChecksum = cached});
    // Damaged.
    add({.name = "damaged on iCloud, not allowed",
         .health = damaged({SignatureDamage::fileChanged}, StoreKind::icloud),
         .status = HelperStatus::damaged(),
         .codes = {"ICLOUD_OVERWRITE"}});
    // Only the unassigned damage, with neither auto repair nor a user request, leaves the record
    // as is: status damaged, no code, and "c2" reported as installed.
    add({.name = "only unassigned, not allowed",
         .health = damaged({SignatureDamage::unassigned}),
         .status = HelperStatus::damaged(),
         .reportedChecksum = "c2"});
    // A changed store is installed again without counting as a repair, even on iCloud, and reports
    // no ICLOUD_OVERWRITE.
    add({.name = "store changed on iCloud: install",
         .health = damaged({SignatureDamage::storeChanged, SignatureDamage::fileChanged}, StoreKind::icloud),
         .installs = 1,
         .reportedChecksum = cached});
    add({.name = "store changed, Mail runs",
         .health = damaged({SignatureDamage::storeChanged}),
         .mailRunning = true,
         .status = HelperStatus::waitingForMail(PendingWrite::install)});
    // autoRepair reaches the engine through the cached payload. The repaired flag also goes with
    // lastRepairAt, which is checked in the loop.
    add({.name = "damaged, auto repair",
         .health = damaged({SignatureDamage::fileMissing}),
         .autoRepair = true,
         .installs = 1,
         .reportedChecksum = cached,
         .repaired = true});
    // userRequested is the second argument of sync. On iCloud the overwrite code is reported even
    // when the repair goes ahead.
    add({.name = "damaged on iCloud, the user asks",
         .health = damaged({SignatureDamage::notListed}, StoreKind::icloud),
         .userRequested = true,
         .installs = 1,
         .codes = {"ICLOUD_OVERWRITE"},
         .reportedChecksum = cached,
         .repaired = true});
    add({.name = "damaged on iCloud, repair while Mail runs",
         .health = damaged({SignatureDamage::fileChanged}, StoreKind::icloud),
         .autoRepair = true,
         .mailRunning = true,
         .status = HelperStatus::waitingForMail(PendingWrite::repair),
         .codes = {"ICLOUD_OVERWRITE"}});
    // Both codes appear, the iCloud one first and the install failure after it.
    add({.name = "damaged on iCloud, repair fails",
         .health = damaged({SignatureDamage::fileChanged}, StoreKind::icloud),
         .autoRepair = true,
         .installError = locked,
         .status = HelperStatus::failed("MAIL_LOCKED"),
         .installs = 1,
         .codes = {"ICLOUD_OVERWRITE", "MAIL_LOCKED"}});
    // A failed repair of an unassigned signature still reports the existing "c2" as installed.
    add({.name = "unassigned, repair fails: still reported as installed",
         .health = damaged({SignatureDamage::unassigned}),
         .userRequested = true,
         .installError = writeFailed,
         .status = HelperStatus::failed("SIGNATURE_WRITE_FAILED"),
         .installs = 1,
         .codes = {"SIGNATURE_WRITE_FAILED"},
         .reportedChecksum = "c2"});
    // Not installed.
    add({.name = "not installed: install", .installs = 1, .reportedChecksum = cached});
    add({.name = "not installed, Mail runs",
         .mailRunning = true,
         .status = HelperStatus::waitingForMail(PendingWrite::install)});
    // The install goes ahead with no account, and the missing account shows only as a code.
    add({.name = "not installed, account not found",
         .installAccount = AccountAssignment::notFound(),
         .installs = 1,
         .codes = {"ACCOUNT_NOT_FOUND"},
         .reportedChecksum = cached});
    add({.name = "not installed, no Full Disk Access",
         .installError = noAccess,
         .status = HelperStatus::needsFullDiskAccess(),
         .installs = 1,
         .codes = {"FDA_MISSING"}});
    // A foreign error from install is reported like a write failure.
    add({.name = "not installed, a foreign error",
         .installError = error(std::logic_error("odd")),
         .status = HelperStatus::failed("SIGNATURE_WRITE_FAILED"),
         .installs = 1,
         .codes = {"SIGNATURE_WRITE_FAILED"}});

    // Each case gets a fresh harness, so no state or scripted answer carries over between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncEngineHarness h;
        // One report answer is enough: nothing has been reported in the connected state, so every
        // case reports exactly once.
        h.server.script("POST", reportPath, reportAnswer(true));
        h.fake->healthAnswer = c.health;
        h.fake->healthError = c.healthError;
        h.fake->matchAnswer = c.match;
        h.fake->installAccount = c.installAccount;
        h.fake->installError = c.installError;
        h.mailRunning = c.mailRunning;
        HelperState state = h.connectedState();
        if (c.cachedSignature)
            state.signature = payload(cached, 2, c.autoRepair);
        if (!c.chosenAccount)
            state.personEmail.reset();
        // The next fetch lies an hour ahead and sync is called unforced, so no signature request
        // is made and apply works from the cached payload alone.
        state.nextFetchAt = h.clock.now() + 1h;
        SyncEngine& engine = h.start(state);
        // The expected lastRepairAt is the clock after this advance.
        h.clock.advance(1s);

        EXPECT_EQ(engine.sync(false, c.userRequested), c.status);
        EXPECT_EQ(h.fake->installs.size(), c.installs);
        EXPECT_EQ(h.fake->matches.size(), c.matches);
        const auto reports = h.reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].errors, c.codes);
        EXPECT_EQ(reports[0].installedChecksum, c.reportedChecksum);
        EXPECT_EQ(reports[0].repaired, c.repaired);
        // lastRepairAt holds the sync's time exactly when the report flags a repair, and stays
        // empty otherwise.
        EXPECT_EQ(engine.state().lastRepairAt,
                  c.repaired ? std::optional(h.clock.now()) : std::optional<TimePoint>());
        // No case in the table removes a signature, whatever the damage.
        EXPECT_EQ(h.fake->removeCalls, 0);
    }
}

// The request takes HTML, name, checksum "c7" and version 7 from the cached payload, and the
// account from the installer's answer. The engine then keeps that account as its assignment, and
// the report carries the installed version with the harness's helper and OS versions.
TEST(SyncEngineApply, InstallRequestCarriesTheCachedSignatureAndTheAccount) {
    SyncEngineHarness h;
    h.server.script("POST", reportPath, reportAnswer(true));
    HelperState state = h.connectedState();
    state.signature = payload("c7", 7);
    state.nextFetchAt = h.clock.now() + 1h;
    h.fake->installAccount = AccountAssignment::assigned("ann@example.com");
    SyncEngine& engine = h.start(state);
    engine.sync(false, false);

    ASSERT_EQ(h.fake->installs.size(), 1u);
    const InstallRequest& request = h.fake->installs[0];
    EXPECT_EQ(request.html, "<p>Ann Example</p>");
    EXPECT_EQ(request.name, "Corvanelle");
    EXPECT_EQ(request.checksum, "c7");
    EXPECT_EQ(request.version, 7);
    EXPECT_EQ(request.accountEmail, "ann@example.com");
    EXPECT_EQ(engine.accountAssignment(), AccountAssignment::assigned("ann@example.com"));
    const auto reports = h.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].installedVersion, 7);
    EXPECT_EQ(reports[0].helperVersion, "2.0.0");
    EXPECT_EQ(reports[0].osVersion, "Debian 12");
}

// Once an account is known for display, a healthy sync does not ask again.
TEST(SyncEngineApply, DisplayMatchIsAskedOnce) {
    SyncEngineHarness h;
    h.fake->healthAnswer = SignatureHealth::healthy(record(cached));
    h.fake->matchAnswer = AccountAssignment::assigned("ann@example.com");
    // The settled state's cached checksum matches the healthy record, so neither sync installs.
    SyncEngine& engine = h.start(h.settledState(payload(cached, 2)));
    EXPECT_EQ(engine.sync(false, false), HelperStatus::upToDate());
    EXPECT_EQ(engine.sync(false, false), HelperStatus::upToDate());
    // Only the first sync calls match; the second reuses the stored assignment.
    EXPECT_EQ(h.fake->matches, std::vector<std::string>{"ann@example.com"});
    EXPECT_EQ(engine.accountAssignment(), AccountAssignment::assigned("ann@example.com"));
    // Neither sync fetches or reports.
    EXPECT_TRUE(h.server.requests().empty());
}

} // namespace
} // namespace corvanelle
