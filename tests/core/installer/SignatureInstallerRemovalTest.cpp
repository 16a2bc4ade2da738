/*
 * Tests how SignatureInstaller::remove behaves on a local mail store. The fixture gives the store
 * another signature, an accounts map with Jane's IMAP account, and one installed signature whose
 * record sits in the harness state file. Each test then disturbs the store by deleting the record,
 * the file or the folder, locking files, letting another writer act during file coordination, or
 * taking away read access. It then calls remove and compares folder bytes, index entries, Jane's
 * assignments and the state file. A removal that finishes deletes the state file, and a failed one
 * leaves the record equal to the installed one.
 */
#include "CorvanelleCore/files/FileCoordination.h"
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/TemporaryFiles.h"
#include "CorvanelleCore/format/AccountsMap.h"
#include "CorvanelleCore/format/MailSignatureFile.h"
#include "CorvanelleCore/format/SignatureIndex.h"
#include "CorvanelleCore/installer/InstallerError.h"
#include "tests/support/common/ImmutableProbe.h"
#include "tests/support/common/TestFiles.h"
#include "tests/support/common/Unprivileged.h"
#include "tests/support/store/InstallerHarness.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using namespace testing; // the installer harness and the store builder

// Runs remove expecting an InstallerError and returns it so a test can compare it with EXPECT_EQ.
InstallerError removeError(const SignatureInstaller& installer) {
    try {
        installer.remove();
    } catch (const InstallerError& error) {
        return error;
    }
    // On success it records a nonfatal failure and returns a writeFailed error with the text
    // "none", which no test here expects.
    ADD_FAILURE() << "the removal succeeded";
    return InstallerError::writeFailed("none");
}

struct SignatureRemovalTest : ::testing::Test {
    InstallerHarness h;
    MailStore local = h.mail.store(StoreKind::local, 10);
    InstalledSignature record;

    // The index, Alice's file and the accounts map must exist before install runs; install then
    // assigns the new signature to ACCT-JANE.
    void SetUp() override {
        local.index({alice})
            .signature(alice.uniqueId, "<p>Alice</p>", "")
            .accountsMap({MailStore::imapAccount("ACCT-JANE", "jane@example.com", {})});
        // record is what tests save back to the state file or compare with state().
        record = h.installer.install(InstallerHarness::request("<p>Jane</p>", "jane@example.com")).installed;
    }
};

TEST_F(SignatureRemovalTest, WithoutARecordThereIsNothingToRemove) {
    // With the state file gone, remove has no record to act on and must leave the folder byte for
    // byte as it was.
    fs::remove(h.stateFile());
    const auto before = folderBytes(local.dir());
    h.installer.remove();
    EXPECT_EQ(folderBytes(local.dir()), before);
}

TEST_F(SignatureRemovalTest, ASignatureWithoutOurMarkerIsOnlyForgotten) {
    // With no marker and with our marker alike, replaced content means the file is left alone. The
    // record is saved again in each pass because the previous remove deleted the state file.
    const std::string markers[] = {"", MailSignatureFile::marker};
    for (const std::string& marker : markers) {
        SCOPED_TRACE(marker);
        record.save(h.stateFile());
        local.signature(record.uniqueId, "<p>Someone else's now</p>", marker);
        const auto before = folderBytes(local.dir());
        h.installer.remove();
        EXPECT_EQ(folderBytes(local.dir()), before) << "file, entry and assignment stay";
        EXPECT_FALSE(fs::exists(h.stateFile()));
    }
}

TEST_F(SignatureRemovalTest, AFileAlreadyGoneStillLosesItsEntryAndAssignment) {
    // Only the file is missing, so remove still has to drop our index entry and Jane's assignment.
    fs::remove(record.fileURL());
    h.installer.remove();
    EXPECT_EQ(testing::indexEntries(local), std::vector<SignatureEntry>{alice});
    EXPECT_EQ(testing::accountSignatures(local, "ACCT-JANE"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(h.stateFile()));
}

// Gone is gone however it went: a file standing where the signatures folder or the iCloud
// container was does not make every removal fail with "Not a directory". What is left is the
// assignment in the local account map, and what a cut write of that map left beside it.
TEST_F(SignatureRemovalTest, AFolderThatIsGoneStillLosesTheAssignment) {
    MailStore icloud = h.mail.store(StoreKind::icloud, 10);
    const fs::path container = h.mail.locator().root(StoreKind::icloud);
    const struct {
        const char* name;
        fs::path signaturesDir;
        std::optional<fs::path> file; // what stands in its place
    } cases[] = {
        {"nothing there", icloud.dir() / "gone", std::nullopt},
        {"a file where the signatures folder was", icloud.dir(), icloud.dir()},
        {"a file where the iCloud container was", icloud.dir(), container},
    };
    // The map as install left it, with Jane's assignment. Each pass writes it back because the
    // previous pass's removal cleared that assignment.
    const Bytes map = FileOps::readFile(local.path("AccountsMap.plist"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is pointed at the iCloud store and the case's folder, while the account map
        // stays in the local store.
        InstalledSignature moved = record;
        moved.store = StoreKind::icloud;
        moved.signaturesDir = c.signaturesDir.string();
        moved.save(h.stateFile());
        writeBytes(local.path("AccountsMap.plist"), map);
        // The name a temporary of the map would have, filled with junk to stand for a cut write.
        const fs::path stale = TemporaryFiles::nameBeside(local.path("AccountsMap.plist"));
        writeBytes(stale, "half a map");
        if (c.file) {
            // The container is wiped and a plain file is written where a folder is expected.
            fs::remove_all(container);
            fs::create_directories(c.file->parent_path());
            writeBytes(*c.file, "not a folder");
        }
        h.installer.remove();
        EXPECT_EQ(testing::accountSignatures(local, "ACCT-JANE"), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(h.stateFile())) << "a removal that cannot finish would fail for ever";
        EXPECT_FALSE(fs::exists(stale));
        if (c.file) {
            // The file standing in the folder's place must survive the removal untouched.
            EXPECT_EQ(FileOps::readFile(*c.file), "not a folder");
        }
    }
}

TEST_F(SignatureRemovalTest, OurLockedFileIsUnlockedAndRemovedButALockedIndexStopsTheRemoval) {
    if (!testing::immutableFlagUsable(local.dir()))
        GTEST_SKIP() << "the immutable flag cannot be set here (needs root on a file system with flags)";
    const fs::path index = local.path("AllSignatures.plist");
    // A locked index must stop remove with locked(index) before any change: same bytes and the
    // record kept. It is unlocked again for the second half.
    FileOps::setLocked(index, true);
    const auto before = folderBytes(local.dir());
    EXPECT_EQ(removeError(h.installer), InstallerError::locked(index.string()));
    EXPECT_EQ(folderBytes(local.dir()), before);
    EXPECT_TRUE(fs::exists(h.stateFile()));
    FileOps::setLocked(index, false);

    // Locking only our own file does not stop the removal: remove clears the flag and deletes the
    // file.
    FileOps::setLocked(record.fileURL(), true);
    h.installer.remove();
    EXPECT_FALSE(fs::exists(record.fileURL()));
    EXPECT_EQ(testing::indexEntries(local), std::vector<SignatureEntry>{alice});
}

TEST_F(SignatureRemovalTest, AnEntryAddedMeanwhileIsKept) {
    bool added = false;
    // Runs on every coordinated access. On the first access to the index it rewrites it with Carol
    // added, as another program would. The flag keeps later accesses from rewriting it again.
    FileCoordination::Scope otherWriter([&](const fs::path& file, CoordinationIntent) {
        if (file.filename() == "AllSignatures.plist" && !added) {
            added = true;
            local.index({alice, {record.uniqueId, "Corvanelle", true}, carol});
        }
    });
    h.installer.remove();
    EXPECT_TRUE(added);
    // Carol survives, so the removal edits the index as it stands under coordination, not as it
    // was first read.
    EXPECT_EQ(testing::indexEntries(local), (std::vector<SignatureEntry>{alice, carol}));
}

TEST_F(SignatureRemovalTest, AnotherFileChangingDuringTheRemovalFailsItAndKeepsTheRecord) {
    // Each coordinated access to a .mailsignature file rewrites Alice's file, so the other files
    // never stay the same during the removal.
    FileCoordination::Scope otherWriter([&](const fs::path& file, CoordinationIntent) {
        if (file.extension() == ".mailsignature")
            local.signature(alice.uniqueId, "<p>Alice, edited</p>", "");
    });
    EXPECT_EQ(removeError(h.installer),
              InstallerError::writeFailed("other signature files changed during remove"));
    EXPECT_EQ(h.installer.state(), record);
}

TEST_F(SignatureRemovalTest, EveryEntryOfOursGoesAndNoOtherOne) {
    for (const PlistFormat format : {PlistFormat::xml, PlistFormat::binary}) {
        SCOPED_TRACE(plistFormatName(format));
        const SignatureEntry ours{record.uniqueId, "Corvanelle", true};
        // Our entry appears twice, plus an older entry with the same id under another name. All
        // three must go, and Alice and Bob stay in order. This is checked for XML and binary
        // plists.
        local.index({ours, alice, {record.uniqueId, "Corvanelle (old)", false}, bob, ours}, format);
        h.installer.remove();
        EXPECT_EQ(testing::indexEntries(local), (std::vector<SignatureEntry>{alice, bob}));
        EXPECT_FALSE(fs::exists(record.fileURL()));
        EXPECT_EQ(testing::accountSignatures(local, "ACCT-JANE"), std::vector<std::string>{});

        // Installed again, it is listed once: no old entry is left for it to stand beside.
        record = h.installer.install(InstallerHarness::request("<p>Jane</p>", "jane@example.com")).installed;
        EXPECT_EQ(testing::indexEntries(local),
                  (std::vector<SignatureEntry>{alice, bob, {record.uniqueId, "Corvanelle", true}}));
    }
}

// A folder we may not list is never taken for one where nothing of ours is left: the removal
// fails with the access error and the record stays.
TEST_F(SignatureRemovalTest, AFolderWeMayNotListFailsTheRemovalAndKeepsTheRecord) {
    ::chmod(local.dir().c_str(), 0);
    // With the folder's mode at 0 and the process unprivileged, the outcome becomes "removed" or
    // the error's report code. The mode is restored before the checks, which read the folder.
    const std::string result = testing::runUnprivileged([&] {
        try {
            h.installer.remove();
            return std::string("removed");
        } catch (const InstallerError& error) {
            return std::string(error.reportCode());
        }
    });
    ::chmod(local.dir().c_str(), 0755);
    EXPECT_EQ(result, "FDA_MISSING");
    EXPECT_EQ(h.installer.state(), record);
    EXPECT_TRUE(fs::exists(record.fileURL()));
    EXPECT_EQ(testing::indexEntries(local),
              (std::vector<SignatureEntry>{alice, {record.uniqueId, "Corvanelle", true}}));
}

// Our file locked by someone who may, while we may not, clear the flag: the removal and the
// repair say which file is locked, before they change anything.
TEST_F(SignatureRemovalTest, OurLockedFileWithoutTheRightToUnlockItIsAClearErrorBeforeAnyChange) {
    if (!testing::immutableFlagUsable(local.dir()))
        GTEST_SKIP() << "the immutable flag cannot be set here (needs root on a file system with flags)";
    // Our file is edited and locked. The test then runs as a user who may not clear the immutable
    // flag.
    testing::writeBytes(record.fileURL(), FileOps::readFile(record.fileURL()) + "<p>edited</p>\n");
    FileOps::setLocked(record.fileURL(), true);
    const auto before = folderBytes(local.dir());
    const std::string result = testing::runWithoutImmutableRight([&] {
        std::string text;
        // Remove and then install run in turn. Each adds "done; " or "code text; " to the result,
        // so both outcomes are compared in one string.
        for (const auto& operation : std::vector<std::function<void()>>{
                 [&] { h.installer.remove(); },
                 [&] {
                     h.installer.install(InstallerHarness::request("<p>Jane</p>", "jane@example.com"));
                 }}) {
            try {
                operation();
                text += "done; ";
            } catch (const InstallerError& error) {
                text += std::string(error.reportCode()) + " " + error.text() + "; ";
            }
        }
        return text;
    });
    FileOps::setLocked(record.fileURL(), false);
    const std::string locked = "MAIL_LOCKED " + record.fileURL().string() + "; ";
    // Both must report MAIL_LOCKED with our file's path, with the folder bytes and the record
    // unchanged.
    EXPECT_EQ(result, locked + locked);
    EXPECT_EQ(folderBytes(local.dir()), before);
    EXPECT_EQ(h.installer.state(), record);
}

} // namespace
} // namespace corvanelle
