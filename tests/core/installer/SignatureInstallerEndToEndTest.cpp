/*
 * Drives one SignatureInstaller through a full life cycle against a local and an iCloud store
 * built by the test harness, checking files, index entries, account assignments, the saved record
 * and health at each step. Bytes of the local folder are snapshotted before the first install and
 * after it. These snapshots let later steps prove that a repeat install writes nothing and that
 * removal restores every file not ours. The steps must run in order: each one damages or moves
 * what the previous install left, then expects health to name exactly that and the next install to
 * repair it.
 */
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/format/AccountsMap.h"
#include "CorvanelleCore/format/MailSignatureFile.h"
#include "CorvanelleCore/format/SignatureIndex.h"
#include "CorvanelleCore/plist/Plist.h"
#include "tests/support/store/InstallerHarness.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing; // the installer harness and the store builder

// Takes the map by value so the caller's snapshot is untouched; it drops AccountsMap.plist from
// byte comparisons, because the map is checked by its parsed contents instead.
std::map<std::string, Bytes> without(std::map<std::string, Bytes> files, const std::string& name) {
    files.erase(name);
    return files;
}

// A local store with other people's signatures and IMAP accounts, and an iCloud store with sync
// still off: install, check, repair after hand edits and after Mail lost everything, follow the
// store when iCloud sync comes on, remove - and every file and entry not ours ends as it began.
TEST(SignatureInstallerEndToEnd, InstallCheckRepairMoveAndRemove) {
    InstallerHarness h;
    MailStore local = h.mail.store(StoreKind::local, 10);
    local.signature(alice.uniqueId, "<p>Alice</p>", "")
        .signature(bob.uniqueId, "Bob", "")
        .write("notes.txt", "not a signature\n")
        .index({alice, bob})
        .accountsMap({MailStore::imapAccount("ACCT-JANE", "jane.doe@example.com", {}),
                      MailStore::imapAccount("ACCT-BOB", "bob@example.org", {bob.uniqueId})});
    MailStore icloud = h.mail.store(StoreKind::icloud, 10);
    // Snapshot before any install: removal at the end must bring every file but the account map
    // back to these bytes.
    const auto original = folderBytes(local.dir());
    const fs::path map = local.path("AccountsMap.plist");
    const InstallRequest request = InstallerHarness::request("<p>Jane Doe</p>", "Jane.Doe@Example.com");

    // First install.
    const InstallOutcome first = h.installer.install(request);
    // With the harness's id sequence, the signature takes uuid(1), and uuid(2) is the id passed to
    // MailSignatureFile::make for the file's contents.
    std::string uid = InstallerHarness::uuid(1);
    fs::path file = local.path(uid + ".mailsignature");
    EXPECT_TRUE(first.wroteFile);
    EXPECT_TRUE(first.addedEntry);
    EXPECT_FALSE(first.adopted);
    EXPECT_EQ(first.account, AccountAssignment::assigned("jane.doe@example.com"));
    EXPECT_EQ(FileOps::readFile(file),
              MailSignatureFile::make("<p>Jane Doe</p>", InstallerHarness::uuid(2), MailStore::mailBuild,
                                      MailSignatureFile::productMarker)
                  .encoded());
    // The signature file is written owner-only.
    EXPECT_EQ(testing::modeOf(file), 0600u);
    // Our entry is appended after Alice's and Bob's, which keep their order.
    EXPECT_EQ(testing::indexEntries(local),
              (std::vector<SignatureEntry>{alice, bob, {uid, "Corvanelle", true}}));
    EXPECT_EQ(testing::accountSignatures(local, "ACCT-JANE"), std::vector<std::string>{uid});
    // Bob's account keeps its list as it was.
    EXPECT_EQ(testing::accountSignatures(local, "ACCT-BOB"), std::vector<std::string>{bob.uniqueId});
    // installedAt is floored to whole seconds, so the record compares equal to a value taken from
    // h.now.
    const InstalledSignature expected{uid,
                                      "Corvanelle",
                                      StoreKind::local,
                                      local.dir().string(),
                                      FileOps::sha256(FileOps::readFile(file)),
                                      "sha256:abc",
                                      3,
                                      std::chrono::floor<std::chrono::seconds>(h.now),
                                      std::vector<std::string>{"ACCT-JANE"},
                                      map.string()};
    EXPECT_EQ(first.installed, expected);
    EXPECT_EQ(h.installer.state(), expected);
    EXPECT_EQ(h.installer.health(), SignatureHealth::healthy(expected));

    // The same install again writes nothing into Mail's store.
    const auto afterFirst = folderBytes(local.dir());
    // Equal bytes alone would not show that nothing was replaced; unchanged inodes show the three
    // files were not rewritten, for example by a replace through rename.
    const std::vector<unsigned long> inodes{
        testing::inodeOf(file), testing::inodeOf(local.path("AllSignatures.plist")), testing::inodeOf(map)};
    // Advancing the clock shows that the record is still refreshed on a repeat install even though
    // Mail's files stay as they were.
    h.now += 1h;
    const InstallOutcome second = h.installer.install(request);
    EXPECT_FALSE(second.wroteFile);
    EXPECT_FALSE(second.addedEntry);
    EXPECT_EQ(second.account, AccountAssignment::assigned("jane.doe@example.com"));
    EXPECT_EQ(folderBytes(local.dir()), afterFirst);
    EXPECT_EQ((std::vector<unsigned long>{testing::inodeOf(file),
                                          testing::inodeOf(local.path("AllSignatures.plist")),
                                          testing::inodeOf(map)}),
              inodes);
    EXPECT_EQ(second.installed.installedAt, std::chrono::floor<std::chrono::seconds>(h.now));
    EXPECT_EQ(h.installer.health(), SignatureHealth::healthy(second.installed));

    // Edited by hand: only the file is damaged, and an install repairs it.
    local.write(uid + ".mailsignature",
                MailSignatureFile::make("<p>Edited</p>", InstallerHarness::uuid(99), MailStore::mailBuild,
                                        MailSignatureFile::productMarker)
                    .encoded());
    // Only the file's hash differs, so the sole damage is fileChanged; the entry and the
    // assignment are intact.
    EXPECT_EQ(h.installer.health(),
              SignatureHealth::damaged(second.installed, {SignatureDamage::fileChanged}));
    const InstallOutcome repaired = h.installer.install(request);
    EXPECT_TRUE(repaired.wroteFile);
    // The entry is still listed, so the repair rewrites the file only.
    EXPECT_FALSE(repaired.addedEntry);
    EXPECT_EQ(h.installer.health(), SignatureHealth::healthy(repaired.installed));

    // Mail lost entry, file and assignment.
    local.index({alice, bob})
        .accountsMap({MailStore::imapAccount("ACCT-JANE", "jane.doe@example.com", {}),
                      MailStore::imapAccount("ACCT-BOB", "bob@example.org", {bob.uniqueId})});
    fs::remove(file);
    // Damages come in check order: file, then index entry, then account assignment.
    EXPECT_EQ(h.installer.health(),
              SignatureHealth::damaged(
                  repaired.installed,
                  {SignatureDamage::fileMissing, SignatureDamage::notListed, SignatureDamage::unassigned}));
    const InstallOutcome reinstalled = h.installer.install(request);
    EXPECT_TRUE(reinstalled.wroteFile);
    EXPECT_TRUE(reinstalled.addedEntry);
    EXPECT_FALSE(reinstalled.adopted);
    // Both the entry and the file are gone, so the old id is not reused; the later steps follow
    // the id this install reports.
    uid = reinstalled.installed.uniqueId;
    file = local.path(uid + ".mailsignature");
    EXPECT_EQ(testing::accountSignatures(local, "ACCT-JANE"), std::vector<std::string>{uid});
    EXPECT_EQ(h.installer.health(), SignatureHealth::healthy(reinstalled.installed));

    // iCloud sync comes on: Mail copies the signatures into the iCloud store, which is now in use.
    for (const auto& [name, bytes] : without(folderBytes(local.dir()), "AccountsMap.plist"))
        icloud.write(name, bytes);
    // The iCloud store is now the one in use, so the record's folder is no longer the active one
    // and storeChanged is the only damage.
    EXPECT_EQ(h.installer.health(),
              SignatureHealth::damaged(reinstalled.installed, {SignatureDamage::storeChanged}));
    const InstallOutcome moved = h.installer.install(request);
    EXPECT_TRUE(moved.adopted) << "the iCloud copy carries our marker";
    EXPECT_EQ(moved.installed.uniqueId, uid);
    EXPECT_EQ(moved.installed.store, StoreKind::icloud);
    EXPECT_EQ(moved.installed.signaturesDir, icloud.dir().string());
    EXPECT_EQ(moved.installed.accountsMapPath, map.string()) << "the account map is always the local one";
    EXPECT_FALSE(fs::exists(file)) << "the old local signature is cleaned up";
    // Cleanup after the move leaves the local folder, map aside, as it was before the first
    // install.
    EXPECT_EQ(without(folderBytes(local.dir()), "AccountsMap.plist"), without(original, "AccountsMap.plist"));
    EXPECT_EQ(testing::accountSignatures(local, "ACCT-JANE"), std::vector<std::string>{uid})
        << "same id: still assigned";
    EXPECT_EQ(h.installer.health(), SignatureHealth::healthy(moved.installed));

    // Removal: every other file and entry as before the first install.
    h.installer.remove();
    // Removal deletes the record file too, so health falls back to notInstalled.
    EXPECT_FALSE(fs::exists(h.stateFile()));
    EXPECT_EQ(h.installer.health(), SignatureHealth::notInstalled());
    // The iCloud folder keeps its copies of the other files and ends byte for byte like the local
    // folder's starting state, map aside.
    EXPECT_EQ(folderBytes(icloud.dir()), without(original, "AccountsMap.plist"));
    EXPECT_EQ(without(folderBytes(local.dir()), "AccountsMap.plist"), without(original, "AccountsMap.plist"));
    EXPECT_TRUE(Plist::parse(FileOps::readFile(map)).root ==
                Plist::parse(original.at("AccountsMap.plist")).root)
        << "the account map holds what it held before";
}

} // namespace
} // namespace corvanelle
