#include "CorvanelleCore/files/FileChanges.h"
#include "CorvanelleCore/files/FileCoordination.h"
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/TemporaryFiles.h"
#include "CorvanelleCore/installer/InstallerError.h"
#include "CorvanelleCore/installer/InstallerRecordFile.h"
#include "tests/support/common/TestFiles.h"
#include "tests/support/store/InstallerHarness.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using namespace testing; // the installer harness and the store builder

const std::string janeEmail = "jane@example.com";

// Ends an operation of ours right before its first change of the named file (the swap or
// rename that puts the new bytes in place, or the unlink), as a crash there would.
struct StopBeforeChangeOf {
    explicit StopBeforeChangeOf(std::string name)
        : scope([name = std::move(name)](const FileChanges::Change& change) {
              const bool replaces = change.step == FileChanges::Step::rename ||
                                    change.step == FileChanges::Step::exchange ||
                                    change.step == FileChanges::Step::remove;
              if (replaces && change.path.filename() == name)
                  throw std::runtime_error("stopped before changing " + name);
          }) {}
    FileChanges::Scope scope;
};

// Another program rewriting the file each time we are about to write it, so that our edit can
// never be proved and gives up.
struct KeepsChanging {
    KeepsChanging(fs::path file, std::function<void(int)> rewrite)
        : scope([file = std::move(file), rewrite = std::move(rewrite),
                 n = std::make_shared<int>(0)](const fs::path& target, CoordinationIntent) {
              std::error_code ignored;
              if (fs::equivalent(target, file, ignored))
                  rewrite(++*n);
          }) {}
    FileCoordination::Scope scope;
};

// A local store with someone else's signature and two accounts, one of them Jane's, whose
// signature we install.
struct JanesStore {
    InstallerHarness h;
    MailStore local = h.mail.store(StoreKind::local, 10);

    JanesStore() {
        local.index({alice}).signature(alice.uniqueId, "<p>Alice</p>", "").accountsMap(accounts({}));
    }

    static std::vector<MailStore::Account> accounts(std::vector<std::string> janes, int others = 0) {
        std::vector<MailStore::Account> list{
            MailStore::imapAccount("ACCT-ALICE", "alice@example.com", {alice.uniqueId}),
            MailStore::imapAccount("ACCT-JANE", janeEmail, std::move(janes))};
        for (int n = 1; n <= others; ++n)
            list.push_back(MailStore::imapAccount("MAIL-" + std::to_string(n), "mail@example.com"));
        return list;
    }

    InstallOutcome install() const {
        return h.installer.install(InstallerHarness::request("<p>Jane</p>", janeEmail));
    }

    // iCloud takes over with an index of its own, newer than the local one.
    MailStore icloudInUse() const {
        MailStore icloud = h.mail.store(StoreKind::icloud, 10);
        icloud.index({bob}).signature(bob.uniqueId, "<p>Bob</p>", "");
        fs::last_write_time(icloud.path("AllSignatures.plist"),
                            fs::file_time_type::clock::now() + std::chrono::hours(1));
        return icloud;
    }

    std::vector<std::string> jane() const { return accountSignatures(local, "ACCT-JANE"); }
};

// A removal that got as far as the entry and the file but not the account map, whatever stopped
// it, is finished by the next install: the old id is taken out of the accounts, not left
// assigned to a signature that no longer exists.
TEST(UnfinishedRemoval, ARemovalThatDidNotReachTheAccountMapIsFinishedByTheNextInstall) {
    const struct {
        const char* what;
        std::function<void(JanesStore&)> removeCutShort;
    } cases[] = {
        {"stopped before the map's change",
         [](JanesStore& t) {
             const StopBeforeChangeOf stop("AccountsMap.plist");
             EXPECT_THROW(t.h.installer.remove(), InstallerError);
         }},
        {"Mail rewriting the map meanwhile",
         [](JanesStore& t) {
             const std::vector<std::string> assigned = t.jane();
             const KeepsChanging mail(t.local.path("AccountsMap.plist"),
                                      [&](int n) { t.local.accountsMap(JanesStore::accounts(assigned, n)); });
             EXPECT_THROW(t.h.installer.remove(), InstallerError);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JanesStore t;
        const InstalledSignature first = t.install().installed;
        c.removeCutShort(t);
        ASSERT_FALSE(fs::exists(first.fileURL()));
        ASSERT_EQ(t.jane(), std::vector<std::string>{first.uniqueId}) << "the cut left the assignment";

        const InstalledSignature second = t.install().installed;
        EXPECT_NE(second.uniqueId, first.uniqueId);
        EXPECT_EQ(t.jane(), std::vector<std::string>{second.uniqueId}) << "the old id is unassigned";
        EXPECT_EQ(accountSignatures(t.local, "ACCT-ALICE"), std::vector<std::string>{alice.uniqueId});
        EXPECT_EQ(t.h.installer.health(), SignatureHealth::healthy(second));
    }
}

struct UnfinishedWork : ::testing::Test, JanesStore {};

// The same removal cut short is finished by the next removal too, and a removal refused before
// its first change keeps the record as it was: the signature is still healthy.
TEST_F(UnfinishedWork, ARemovalCutShortIsFinishedByTheNextRemovalAndARefusedOneChangesNothing) {
    const InstalledSignature first = install().installed;
    {
        const StopBeforeChangeOf stop("AccountsMap.plist");
        EXPECT_THROW(h.installer.remove(), InstallerError);
    }
    h.installer.remove();
    EXPECT_EQ(jane(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(h.stateFile()));

    const InstalledSignature again = install().installed;
    {
        // The first change of a removal is our index entry's: stopped there, nothing changed.
        const StopBeforeChangeOf stop("AllSignatures.plist");
        EXPECT_THROW(h.installer.remove(), InstallerError);
    }
    EXPECT_EQ(h.installer.state(), again);
    EXPECT_EQ(h.installer.health(), SignatureHealth::healthy(again));
}

// With the signature in iCloud the account map is still the local store's: a temporary file that
// a cut write of the map left there is ours to remove, by the next install and by a removal.
TEST_F(UnfinishedWork, AStaleTemporaryOfTheAccountMapBesideAnICloudSignatureIsRemoved) {
    const MailStore icloud = icloudInUse();
    const struct {
        const char* what;
        std::function<void()> run;
    } operations[] = {
        {"install", [&] { install(); }},
        {"removal", [&] { h.installer.remove(); }},
    };
    for (const auto& op : operations) {
        SCOPED_TRACE(op.what);
        if (!h.installer.state())
            install();
        ASSERT_EQ(h.installer.state()->store, StoreKind::icloud);
        const fs::path stale = TemporaryFiles::nameBeside(local.path("AccountsMap.plist"));
        writeBytes(stale, "half a map");
        const fs::path notOurs = local.path(".AccountsMap.plist.backup");
        writeBytes(notOurs, "someone else's");
        op.run();
        EXPECT_FALSE(fs::exists(stale));
        EXPECT_TRUE(fs::exists(notOurs));
        fs::remove(notOurs);
    }
    EXPECT_EQ(jane(), std::vector<std::string>{});
}

// An old signature in a store no longer in use that cannot be removed yet stays recorded: health
// reports the unfinished move, and a later run, once nothing stands in the way, takes it out.
TEST_F(UnfinishedWork, AnOldSignatureThatCannotBeRemovedYetStaysPendingUntilItIs) {
    const InstalledSignature first = install().installed;
    const MailStore icloud = icloudInUse();
    InstalledSignature moved;
    {
        const KeepsChanging mail(local.path("AllSignatures.plist"), [&](int n) {
            local.index({alice,
                         {first.uniqueId, "Corvanelle", true},
                         {"F0000000-0000-4000-8000-00000000000" + std::to_string(n % 10), "Mail's", true}});
        });
        moved = install().installed;
        EXPECT_EQ(moved.store, StoreKind::icloud);
        EXPECT_TRUE(fs::exists(first.fileURL())) << "the old index kept changing: nothing removed";
        const InstallerRecordFile recorded = InstallerRecordFile::read(h.stateFile());
        ASSERT_EQ(recorded.pendingRemovals.size(), 1u);
        EXPECT_EQ(recorded.pendingRemovals[0].uniqueId, first.uniqueId);
        const SignatureHealth health = h.installer.health();
        EXPECT_EQ(health, SignatureHealth::damaged(moved, {SignatureDamage::storeChanged}));

        // Still in the way: the next install keeps it too.
        install();
        EXPECT_EQ(InstallerRecordFile::read(h.stateFile()).pendingRemovals.size(), 1u);
    }
    install();
    EXPECT_FALSE(fs::exists(first.fileURL()));
    EXPECT_TRUE(InstallerRecordFile::read(h.stateFile()).pendingRemovals.empty());
    EXPECT_EQ(h.installer.health(), SignatureHealth::healthy(*h.installer.state()));
}

// An install cut short after writing our file into one store, then a run in which Mail uses the
// other store: the half-installed signature is taken out of the old store wherever it was.
TEST_F(UnfinishedWork, AnInstallCutShortInAStoreNoLongerInUseIsUndone) {
    {
        const StopBeforeChangeOf stop("AllSignatures.plist");
        EXPECT_THROW(install(), InstallerError);
    }
    const fs::path halfInstalled = local.path(InstallerHarness::uuid(1) + ".mailsignature");
    ASSERT_TRUE(fs::exists(halfInstalled));
    const MailStore icloud = icloudInUse();

    const InstalledSignature installed = install().installed;
    EXPECT_EQ(installed.store, StoreKind::icloud);
    EXPECT_FALSE(fs::exists(halfInstalled));
    EXPECT_EQ(indexEntries(local), std::vector<SignatureEntry>{alice});
    EXPECT_EQ(jane(), std::vector<std::string>{installed.uniqueId});
    EXPECT_EQ(h.installer.health(), SignatureHealth::healthy(installed));
}

} // namespace
} // namespace corvanelle
