#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/format/MailSignatureFile.h"
#include "CorvanelleCore/installer/InstallerError.h"
#include "CorvanelleCore/installer/InstallerRecordFile.h"
#include "tests/support/common/TestFiles.h"
#include "tests/support/common/Unprivileged.h"
#include "tests/support/store/InstallerHarness.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using namespace testing; // the installer harness and the store builder
using Damage = std::vector<SignatureDamage>;

struct SignatureHealthTest : ::testing::Test {
    InstallerHarness h;
    MailStore local = h.mail.store(StoreKind::local, 10);

    // Jane's address belongs to two accounts (the same mailbox reached through two servers): the
    // signature is recorded for both.
    void SetUp() override {
        local.index({alice}).accountsMap({MailStore::imapAccount("ACCT-JANE", "jane@example.com"),
                                          MailStore::imapAccount("ACCT-JANE-2", "jane@example.com")});
    }
    InstalledSignature install() {
        return h.installer.install(InstallerHarness::request("<p>Jane</p>", "jane@example.com")).installed;
    }
};

TEST_F(SignatureHealthTest, WithoutAUsableRecordNothingIsInstalled) {
    EXPECT_EQ(h.installer.health(), SignatureHealth::notInstalled());
    const InstalledSignature record = install();
    // Truncated JSON, an empty object and an array all fail to give a record, and each counts as
    // nothing installed rather than as an error.
    const std::string broken[] = {"{", "{}", "[]"};
    for (const std::string& bytes : broken) {
        testing::writeBytes(h.stateFile(), bytes);
        EXPECT_EQ(h.installer.health(), SignatureHealth::notInstalled()) << bytes;
    }
    InstalledSignature escaping = record;
    escaping.uniqueId = "../../AccountsMap";
    // save() writes the altered record to the state file the installer reads.
    escaping.save(h.stateFile());
    EXPECT_EQ(h.installer.health(), SignatureHealth::notInstalled())
        << "an id that is no file name is no record";
}

TEST_F(SignatureHealthTest, ReportsEachDamageInCheckOrder) {
    struct Case {
        const char* what;
        std::function<void(const InstalledSignature&)> damage;
        Damage expected;
    };
    const Case cases[] = {
        {"intact", [](const InstalledSignature&) {}, {}},
        {"file edited by hand",
         [&](const InstalledSignature& r) {
             // Appending HTML changes the file's hash while the entry and the assignment stay.
             testing::writeBytes(r.fileURL(), FileOps::readFile(r.fileURL()) + "<p>PS</p>\n");
         },
         {SignatureDamage::fileChanged}},
        {"index rewritten without the entry and file deleted",
         [&](const InstalledSignature& r) {
             // Rewriting the index with Alice alone drops our entry; the map is untouched, so the
             // assignment still holds.
             local.index({alice});
             fs::remove(r.fileURL());
         },
         {SignatureDamage::fileMissing, SignatureDamage::notListed}},
        {"and the assignment lost too",
         [&](const InstalledSignature& r) {
             // The map is replaced by a single account that lists no signatures, so no recorded
             // key lists our id any more.
             local.index({alice}).accountsMap({MailStore::imapAccount("ACCT-JANE", "jane@example.com")});
             fs::remove(r.fileURL());
         },
         {SignatureDamage::fileMissing, SignatureDamage::notListed, SignatureDamage::unassigned}},
        {"one of the two accounts no longer lists it",
         [&](const InstalledSignature& r) {
             // The record holds both keys in map order; one account still listing the id is enough
             // for no damage to be reported.
             ASSERT_EQ(r.accountKeys, (std::vector<std::string>{"ACCT-JANE", "ACCT-JANE-2"}));
             local.accountsMap({MailStore::imapAccount("ACCT-JANE", "jane@example.com", {r.uniqueId}),
                                MailStore::imapAccount("ACCT-JANE-2", "jane@example.com")});
         },
         {}},
        {"index that does not parse",
         [&](const InstalledSignature&) { local.write("AllSignatures.plist", "<plist"); },
         {SignatureDamage::notListed}},
        {"account map that does not parse counts as no finding",
         [&](const InstalledSignature&) { local.write("AccountsMap.plist", "<plist"); },
         {}},
        {"signatures folder deleted: no further tests",
         [&](const InstalledSignature&) { fs::remove_all(local.dir()); },
         {SignatureDamage::fileMissing, SignatureDamage::notListed}},
    };
    // The folder is recreated first because the last case deletes it, so cases do not depend on
    // their order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(local.dir());
        // Calling SetUp again rewrites the index and the map that an earlier case damaged.
        SetUp();
        const InstalledSignature record = install();
        c.damage(record);
        EXPECT_EQ(h.installer.health(), c.expected.empty() ? SignatureHealth::healthy(record)
                                                           : SignatureHealth::damaged(record, c.expected));
    }
}

// An old signature of ours that is still to be removed leaves the installed one as it is: only
// one in another folder (a move to another store not yet finished) is a store change. One in the
// same folder is left when another writer kept a removal from finishing; the next run takes it out.
TEST_F(SignatureHealthTest, AnOldSignatureStillToBeRemovedIsAStoreChangeOnlyInAnotherFolder) {
    const struct {
        const char* where;
        fs::path folder;
        Damage expected;
    } cases[] = {
        {"the installed signature's folder", local.dir(), {}},
        {"another store's folder", local.dir().parent_path() / "Other", {SignatureDamage::storeChanged}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        SetUp();
        const InstalledSignature record = install();
        // The pending old signature goes into the same state file as the installed record, and
        // only its folder differs between the two cases.
        PendingSignature old;
        old.uniqueId = InstallerHarness::uuid(90);
        old.signaturesDir = c.folder.string();
        InstallerRecordFile{record, std::nullopt, {old}}.save(h.stateFile());
        EXPECT_EQ(h.installer.health(), c.expected.empty() ? SignatureHealth::healthy(record)
                                                           : SignatureHealth::damaged(record, c.expected));
    }
}

TEST_F(SignatureHealthTest, ARecordWithoutAccountsIsNeverUnassigned) {
    // A request without an address records no account keys, so even an empty account map cannot
    // make it unassigned.
    const InstalledSignature record = h.installer.install(InstallerHarness::request()).installed;
    ASSERT_EQ(record.accountKeys, std::nullopt);
    local.accountsMap({});
    EXPECT_EQ(h.installer.health(), SignatureHealth::healthy(record));
}

TEST_F(SignatureHealthTest, AFolderWeMayNotListNeedsFullDiskAccess) {
    install();
    ::chmod(local.dir().c_str(), 0);
    // Mode 000 stops an unprivileged process from listing the folder; health() must then throw
    // rather than report damage, and the code of the error becomes the result string.
    const std::string result = testing::runUnprivileged([&] {
        try {
            return "no error: " + ::testing::PrintToString(h.installer.health());
        } catch (const InstallerError& error) {
            return std::string(error.reportCode());
        }
    });
    ::chmod(local.dir().c_str(), 0755);
    EXPECT_EQ(result, "FDA_MISSING");
}

} // namespace
} // namespace corvanelle
