/*
 * Tests SignatureInstaller::install() against stores built by the harness: first installs, and
 * updates that write only what changed. It covers which existing signatures may be taken over,
 * when a prior id is reused, and how account problems are reported without failing the install. It
 * also covers moves between stores and what happens when another writer changes Mail's files
 * during an install. FileCoordination::Scope callbacks run on each file the installer coordinates
 * on, letting a test change that file at that moment. Every refused install is checked to leave
 * the folder's bytes and the record file as they were.
 */
#include "CorvanelleCore/files/FileCoordination.h"
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/GuardedWrite.h"
#include "CorvanelleCore/format/AccountsMap.h"
#include "CorvanelleCore/format/MailSignatureFile.h"
#include "CorvanelleCore/format/SignatureIndex.h"
#include "CorvanelleCore/installer/InstallerError.h"
#include "tests/support/common/ImmutableProbe.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/Unprivileged.h"
#include "tests/support/store/InstallerHarness.h"

#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using namespace testing; // the installer harness and the store builder

// Raw bytes of the index, for byte-exact comparisons.
Bytes indexBytes(const MailStore& store) {
    return FileOps::readFile(store.path("AllSignatures.plist"));
}

// Returns the InstallerError an install throws. A successful install records a test failure and
// returns writeFailed("none"), so the caller still has a value to compare.
InstallerError installError(const SignatureInstaller& installer, const InstallRequest& request) {
    try {
        installer.install(request);
    } catch (const InstallerError& error) {
        return error;
    }
    ADD_FAILURE() << "the install succeeded";
    return InstallerError::writeFailed("none");
}

struct SignatureInstallTest : ::testing::Test {
    InstallerHarness h;
    MailStore local = h.mail.store(StoreKind::local, 10);
};

TEST_F(SignatureInstallTest, FirstInstallIntoAStoreWithoutIndex) {
    // With no index file yet, the install creates one from the empty XML form and appends our
    // single entry.
    const InstallOutcome outcome = h.installer.install(InstallerHarness::request());
    const std::string uid = InstallerHarness::uuid(1);
    EXPECT_TRUE(outcome.wroteFile);
    EXPECT_TRUE(outcome.addedEntry);
    EXPECT_FALSE(outcome.adopted);
    // The default request asks for no address, so the assignment is notRequested and no account
    // keys are recorded.
    EXPECT_EQ(outcome.account, AccountAssignment::notRequested());
    EXPECT_EQ(indexBytes(local),
              SignatureIndex(SignatureIndex::emptyXML()).appending({uid, "Corvanelle", true}));
    EXPECT_EQ(testing::modeOf(local.path("AllSignatures.plist")), 0600u);
    EXPECT_EQ(outcome.installed.accountKeys, std::nullopt);
    EXPECT_EQ(h.installer.state(), outcome.installed);
}

TEST_F(SignatureInstallTest, AnUpdateWritesOnlyWhatDiffers) {
    local.index({alice});
    const InstallOutcome first = h.installer.install(InstallerHarness::request("<p>v1</p>"));
    // Index bytes after the first install; the update must leave them identical.
    const Bytes index = indexBytes(local);

    InstallRequest newVersion = InstallerHarness::request("<p>v2</p>");
    newVersion.version = 4;
    newVersion.name = "Renamed";
    // The id and the entry stay; only the file is rewritten with the new HTML, while the record
    // takes the new name and version.
    const InstallOutcome second = h.installer.install(newVersion);
    EXPECT_TRUE(second.wroteFile);
    EXPECT_FALSE(second.addedEntry);
    EXPECT_EQ(second.installed.uniqueId, first.installed.uniqueId);
    EXPECT_EQ(indexBytes(local), index) << "a new name never renames the entry";
    EXPECT_EQ(second.installed.name, "Renamed");
    EXPECT_EQ(second.installed.version, 4);
    EXPECT_NE(MailSignatureFile::parse(FileOps::readFile(second.installed.fileURL())).html.find("<p>v2</p>"),
              std::string::npos);

    // Published with CR LF line ends: the file holds LF, as it reads back, so it is written once.
    const InstallRequest crlf = InstallerHarness::request("<p>a</p>\r\n<p>b</p>");
    EXPECT_TRUE(h.installer.install(crlf).wroteFile);
    EXPECT_FALSE(h.installer.install(crlf).wroteFile);
}

TEST_F(SignatureInstallTest, TakesOverOnlySignaturesCarryingTheProductMarker) {
    // Alice's file is written without a marker and spike's with MailSignatureFile::marker. Ours
    // uses signature()'s default, which the adoption below shows the installer accepts.
    const SignatureEntry spike{"5A1CE000-0000-4000-8000-000000000005", "Corvanelle Test", true};
    const SignatureEntry ours{"0BE00000-0000-4000-8000-0000000000E0", "Corvanelle", true};
    local.signature(alice.uniqueId, "<p>Alice</p>", "")
        .signature(spike.uniqueId, "<p>Jane Doe</p>", MailSignatureFile::marker)
        .signature(ours.uniqueId, "<p>Jane Doe</p>");

    // ours is left out of the index at first, so the first install makes a fresh signature instead
    // of taking over spike.
    local.index({alice, spike});
    const auto before = folderBytes(local.dir());
    const InstallOutcome fresh = h.installer.install(InstallerHarness::request());
    EXPECT_FALSE(fresh.adopted) << "the test tool's marker is not ours";
    EXPECT_EQ(fresh.installed.uniqueId, InstallerHarness::uuid(1));
    // spike's file keeps its bytes.
    EXPECT_EQ(FileOps::readFile(local.path(spike.uniqueId + ".mailsignature")),
              before.at(spike.uniqueId + ".mailsignature"));

    // The record is lost; the index lists a signature that carries our marker.
    fs::remove(h.stateFile());
    local.index({alice, spike, ours});
    // Deleting the fresh file as well leaves uuid(1) with neither an entry nor a file, so it is
    // not reused and taking over ours is the only way left.
    fs::remove(fresh.installed.fileURL());
    const InstallOutcome adopted = h.installer.install(InstallerHarness::request());
    EXPECT_TRUE(adopted.adopted);
    EXPECT_EQ(adopted.installed.uniqueId, ours.uniqueId);
    EXPECT_FALSE(adopted.wroteFile) << "it already holds the HTML";
    EXPECT_FALSE(adopted.addedEntry);
}

TEST_F(SignatureInstallTest, IdsThatCannotBeFileNamesInTheFolderAreNeverTakenOver) {
    // A listed "id" that reaches outside the folder, or names nothing in it, while the file it
    // would lead to carries our marker.
    const fs::path outside = local.dir().parent_path() / "Evil.mailsignature";
    // This file sits one level above the signatures folder yet carries our product marker, so only
    // the id check keeps it from being taken over.
    local.write("../Evil.mailsignature", MailSignatureFile::make("<p>x</p>", InstallerHarness::uuid(90), "1",
                                                                 MailSignatureFile::productMarker)
                                             .encoded());
    // The empty id also gets a file written with the default marker.
    local.signature("", "<p>x</p>");
    // Three entries, none of them a plain file name in the folder: one climbs out, one is empty
    // and one is the parent.
    local.index({{"../Evil", "Evil", true}, {"", "Empty", true}, {"..", "Dots", true}});
    const Bytes outsideBytes = FileOps::readFile(outside);

    // No listed id is taken, so a fresh signature is installed under the first generated id.
    const InstallOutcome outcome = h.installer.install(InstallerHarness::request());
    EXPECT_FALSE(outcome.adopted);
    EXPECT_EQ(outcome.installed.uniqueId, InstallerHarness::uuid(1));
    // The outside file keeps its bytes, so nothing was written through the escaping id.
    EXPECT_EQ(FileOps::readFile(outside), outsideBytes);
}

// The recorded id is reused while the index still lists it or its file is still there, so a
// reinstall never leaves a marked file of ours behind that no entry lists.
TEST(SignatureInstallReuse, APriorIdIsReusedWhileItsEntryOrItsFileRemains) {
    struct Case {
        const char* what;
        bool keepEntry;
        bool keepFile;
        bool reused;
    };
    const Case cases[] = {
        {"Mail dropped the entry, the file stays", false, true, true},
        {"the file was deleted, the entry stays", true, false, true},
        {"both gone", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstallerHarness h;
        MailStore local = h.mail.store(StoreKind::local, 10);
        local.index({alice}).signature(alice.uniqueId, "<p>Alice</p>", "");
        const InstalledSignature first = h.installer.install(InstallerHarness::request()).installed;
        if (!c.keepEntry)
            local.index({alice});
        if (!c.keepFile)
            fs::remove(first.fileURL());

        const InstallOutcome second = h.installer.install(InstallerHarness::request());
        EXPECT_EQ(second.installed.uniqueId == first.uniqueId, c.reused);
        // Whatever remains is not written again: a kept entry means no entry added, and a kept
        // file means no file written.
        EXPECT_EQ(second.addedEntry, !c.keepEntry);
        EXPECT_EQ(second.wroteFile, !c.keepFile);
        EXPECT_EQ(testing::indexEntries(local),
                  (std::vector<SignatureEntry>{alice, {second.installed.uniqueId, "Corvanelle", true}}));
        // Collects every .mailsignature file in the folder to show that only Alice's and the
        // current one remain, whichever id was used.
        std::set<std::string> signatureFiles;
        for (const auto& [name, bytes] : folderBytes(local.dir()))
            if (name.ends_with(".mailsignature"))
                signatureFiles.insert(name);
        EXPECT_EQ(signatureFiles, (std::set<std::string>{alice.uniqueId + ".mailsignature",
                                                         second.installed.fileURL().filename().string()}))
            << "no file of ours is left behind";
    }
}

TEST_F(SignatureInstallTest, ARecordNamingThisFolderByAnotherTextIsThisStore) {
    const InstallOutcome first = h.installer.install(InstallerHarness::request());
    const std::string dir = local.dir().string();
    // Four spellings of the same folder: a trailing slash, a doubled slash, a trailing dot, and a
    // doubled slash with a dot before the last part.
    const std::string spellings[] = {dir + "/", dir + "//", dir + "/.",
                                     local.dir().parent_path().string() + "//./Signatures"};
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        InstalledSignature record = first.installed;
        record.signaturesDir = spelling;
        record.save(h.stateFile());
        // Health compares folders by where they lead, not by their text, so each spelling counts
        // as the installed store.
        EXPECT_EQ(h.installer.health(), SignatureHealth::healthy(record));
        const InstallOutcome again = h.installer.install(InstallerHarness::request());
        EXPECT_EQ(again.installed.uniqueId, first.installed.uniqueId);
        EXPECT_FALSE(again.adopted);
        EXPECT_TRUE(fs::exists(first.installed.fileURL())) << "our new signature was never cleaned up";
        EXPECT_EQ(testing::indexEntries(local).size(), 1u);
        // The new record stores the folder in its plain spelling.
        EXPECT_EQ(again.installed.signaturesDir, dir);
    }
}

TEST_F(SignatureInstallTest, ALockedIndexGivesLockedAndNothingIsWritten) {
    if (!testing::immutableFlagUsable(local.dir()))
        GTEST_SKIP() << "the immutable flag cannot be set here (needs root on a file system with flags)";
    local.index({alice});
    // setLocked sets the immutable flag on the index, so any write to it fails.
    FileOps::setLocked(local.path("AllSignatures.plist"), true);
    const auto before = folderBytes(local.dir());

    // The error names the locked file by its full path.
    EXPECT_EQ(installError(h.installer, InstallerHarness::request()),
              InstallerError::locked(local.path("AllSignatures.plist").string()));
    EXPECT_EQ(folderBytes(local.dir()), before);
    EXPECT_FALSE(fs::exists(h.stateFile()));
    // The flag is cleared so the temporary folder can be removed afterwards.
    FileOps::setLocked(local.path("AllSignatures.plist"), false);
}

TEST_F(SignatureInstallTest, AccountProblemsNeverFailTheInstall) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::optional<std::string> email;
        AccountAssignment expected;
        bool lockMap = false; // the map is locked (immutable) while we install
    };
    // The cases share one fixture and run in order, so each arrangement starts from what the
    // previous case left, for example the map removed by "no account map".
    const Case cases[] = {
        {"no address asked for", [] {}, "", AccountAssignment::notRequested()},
        {"no account has the address",
         [&] { local.accountsMap({MailStore::imapAccount("ACCT-BOB", "bob@example.org")}); },
         "jane@example.com", AccountAssignment::notFound()},
        {"no account map", [&] { fs::remove(local.path("AccountsMap.plist")); }, "jane@example.com",
         AccountAssignment::notFound()},
        {"malformed account map", [&] { local.write("AccountsMap.plist", "<plist>"); }, "jane@example.com",
         AccountAssignment::notFound()},
        {"the account's signature list holds more than ids",
         [&] {
             // The Signatures array holds an integer instead of ids; the installer does not assign
             // in such a map, and the result is notFound.
             local.write("AccountsMap.plist",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                         "<key>ACCT-JANE</key><dict><key>AccountURL</key>"
                         "<string>imap://jane%40example.com@imap.example.com/</string>"
                         "<key>Signatures</key><array><integer>1</integer></array></dict></dict></plist>\n");
         },
         "jane@example.com", AccountAssignment::notFound()},
        {"locked account map",
         [&] { local.accountsMap({MailStore::imapAccount("ACCT-JANE", "jane@example.com")}); },
         "jane@example.com", AccountAssignment::notFound(), true},
        {"the address with a tag finds the account",
         [&] { local.accountsMap({MailStore::imapAccount("ACCT-JANE", "jane@example.com")}); },
         "Jane+Work@Example.com", AccountAssignment::assigned("jane@example.com")},
    };
    const fs::path map = local.path("AccountsMap.plist");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        if (c.lockMap) {
            if (!testing::immutableFlagUsable(local.dir()))
                continue; // needs root on a file system with flags
            FileOps::setLocked(map, true);
        }
        // The map's bytes, or nullopt when it is absent, are taken after locking, so an unassigned
        // outcome can prove the map was left alone.
        const std::optional<Bytes> mapBefore = readIfPresent(map);
        std::optional<InstallOutcome> outcome;
        try {
            outcome = h.installer.install(InstallerHarness::request("<p>Jane</p>", c.email));
        } catch (const InstallerError& error) {
            ADD_FAILURE() << "the install failed: " << error.reportCode() << " " << error.text();
        }
        // The flag is cleared before any check, so a failed expectation does not leave an
        // undeletable file.
        if (c.lockMap)
            FileOps::setLocked(map, false);
        if (!outcome)
            continue;
        EXPECT_EQ(outcome->account, c.expected);
        // Only an assignment may change the map; every other outcome must leave it byte for byte,
        // or still absent.
        if (outcome->account.kind() != AccountAssignment::Kind::assigned) {
            EXPECT_EQ(readIfPresent(map), mapBefore) << "a map we do not assign in stays as it was";
        }
        // Account trouble never damages the signature itself: every install here is healthy.
        EXPECT_EQ(h.installer.health(), SignatureHealth::healthy(outcome->installed));
    }
}

TEST_F(SignatureInstallTest, WithoutAccessToTheLocalStoreTheAccountIsNotSeen) {
    // With an index in iCloud as well and the local root unreadable, the install goes to iCloud.
    MailStore icloud = h.mail.store(StoreKind::icloud, 10);
    icloud.index({alice});
    local.index({alice}).accountsMap({MailStore::imapAccount("ACCT-JANE", "jane@example.com")});
    ::chmod(h.mail.root(StoreKind::local).c_str(), 0);
    // Store kind and assignment are folded into one string, so the check runs after permissions
    // are restored.
    const std::string result = testing::runUnprivileged([&] {
        const InstallOutcome outcome =
            h.installer.install(InstallerHarness::request("<p>Jane</p>", "jane@example.com"));
        return std::string(rawValue(outcome.installed.store)) + " " +
               (outcome.account == AccountAssignment::noAccess() ? "noAccess" : "other");
    });
    ::chmod(h.mail.root(StoreKind::local).c_str(), 0755);
    EXPECT_EQ(result, "icloud noAccess");
}

TEST_F(SignatureInstallTest, AStoreMoveCleansUpTheOldSignature) {
    // ACCT-JANE starts with an empty signature list, so the test can see our id added and later
    // replaced.
    local.index({alice}).accountsMap({MailStore::imapAccount("ACCT-JANE", "jane@example.com", {})});
    const Bytes localIndex = indexBytes(local);
    const InstallOutcome first =
        h.installer.install(InstallerHarness::request("<p>Jane</p>", "jane@example.com"));

    // iCloud takes over with an index of its own, newer than the local one.
    MailStore icloud = h.mail.store(StoreKind::icloud, 10);
    icloud.index({bob});
    // The iCloud index gets a modification time an hour ahead, so it is the newer one even though
    // both were written moments apart.
    fs::last_write_time(icloud.path("AllSignatures.plist"),
                        fs::file_time_type::clock::now() + std::chrono::hours(1));
    const InstallOutcome moved =
        h.installer.install(InstallerHarness::request("<p>Jane</p>", "jane@example.com"));
    EXPECT_EQ(moved.installed.store, StoreKind::icloud);
    // The iCloud store holds no marked copy of ours, so the move makes a new signature there
    // rather than taking one over.
    EXPECT_NE(moved.installed.uniqueId, first.installed.uniqueId);
    EXPECT_EQ(testing::indexEntries(icloud),
              (std::vector<SignatureEntry>{bob, {moved.installed.uniqueId, "Corvanelle", true}}));
    // The account map stays in the local store and now lists the new id in place of the old.
    EXPECT_EQ(testing::accountSignatures(local, "ACCT-JANE"),
              std::vector<std::string>{moved.installed.uniqueId});
    // Cleanup removes our old local file and brings the local index back to its bytes from before
    // the first install.
    EXPECT_FALSE(fs::exists(first.installed.fileURL()));
    EXPECT_EQ(indexBytes(local), localIndex);

    // Cleaning up the old index must not make the old store look newer than the one in use.
    EXPECT_EQ(h.installer.health(), SignatureHealth::healthy(moved.installed));
    // A repeat install must still pick iCloud and find nothing to write.
    const InstallOutcome again =
        h.installer.install(InstallerHarness::request("<p>Jane</p>", "jane@example.com"));
    EXPECT_EQ(again.installed.store, StoreKind::icloud);
    EXPECT_FALSE(again.wroteFile || again.addedEntry);
}

// Another program writing into the store while we install: its changes are never overwritten.
TEST_F(SignatureInstallTest, ChangesMadeBetweenOurReadAndOurWriteAreKept) {
    local.index({alice}).accountsMap({MailStore::imapAccount("ACCT-JANE", "jane@example.com"),
                                      MailStore::imapAccount("ACCT-BOB", "bob@example.org")});
    // Each flag makes its branch act once, at the first coordinated access to that file.
    bool indexChanged = false, mapChanged = false;
    // The callback receives each file the installer coordinates on, and the test changes that file
    // right then, after the installer has read it.
    FileCoordination::Scope otherWriter([&](const fs::path& file, CoordinationIntent) {
        if (file.filename() == "AllSignatures.plist" && !indexChanged) {
            indexChanged = true;
            local.index({alice, carol}); // Mail adds a signature
        } else if (file.filename() == "AccountsMap.plist" && !mapChanged) {
            mapChanged = true;
            local.accountsMap({MailStore::imapAccount("ACCT-JANE", "jane@example.com"),
                               MailStore::imapAccount("ACCT-BOB", "bob@example.org", {carol.uniqueId})});
        }
    });
    const InstallOutcome outcome =
        h.installer.install(InstallerHarness::request("<p>Jane</p>", "jane@example.com"));
    // Guards that both branches really ran; without it the test could pass with no concurrent
    // change at all.
    ASSERT_TRUE(indexChanged && mapChanged);
    const std::string uid = outcome.installed.uniqueId;
    // Carol, added by the other writer, stays, and our entry follows her.
    EXPECT_EQ(testing::indexEntries(local),
              (std::vector<SignatureEntry>{alice, carol, {uid, "Corvanelle", true}}));
    // The other writer's assignment of Carol to ACCT-BOB survives our map update.
    EXPECT_EQ(testing::accountSignatures(local, "ACCT-BOB"), std::vector<std::string>{carol.uniqueId});
    EXPECT_EQ(testing::accountSignatures(local, "ACCT-JANE"), std::vector<std::string>{uid});
    EXPECT_EQ(h.installer.health(), SignatureHealth::healthy(outcome.installed));
}

TEST_F(SignatureInstallTest, AnIndexThatKeepsChangingIsLeftAloneAndNothingIsRecorded) {
    local.index({alice});
    // Every coordinated access to the index rewrites it, the first time with Bob and every later
    // time with Carol, so the index never holds still.
    int writes = 0;
    FileCoordination::Scope otherWriter([&](const fs::path& file, CoordinationIntent) {
        if (file.filename() == "AllSignatures.plist")
            local.index(++writes == 1 ? std::vector<SignatureEntry>{alice, bob}
                                      : std::vector<SignatureEntry>{alice, carol});
    });
    // The install gives up with writeFailed, and the text names the index.
    const InstallerError error = installError(h.installer, InstallerHarness::request());
    EXPECT_EQ(error.kind(), InstallerError::Kind::writeFailed);
    EXPECT_NE(error.text().find("AllSignatures.plist"), std::string::npos) << error.text();
    // The last foreign write is kept; ours does not overwrite it.
    EXPECT_EQ(testing::indexEntries(local), (std::vector<SignatureEntry>{alice, carol}));
    EXPECT_EQ(h.installer.state(), std::nullopt) << "no finished install is recorded";
    // What the install wrote before it gave up is recorded as ours: a removal takes it out.
    h.installer.remove();
    EXPECT_EQ(folderBytes(local.dir()).size(), 1u) << "only the index is left";
    EXPECT_FALSE(fs::exists(h.stateFile()));
}

TEST_F(SignatureInstallTest, AnIndexRewrittenWithoutOurEntryFailsTheInstall) {
    local.index({alice}).accountsMap({MailStore::imapAccount("ACCT-JANE", "jane@example.com")});
    // Mail writes its own index back while we assign the account: every other entry as it was,
    // ours gone.
    FileCoordination::Scope otherWriter([&](const fs::path& file, CoordinationIntent) {
        // The index loses our entry while the map is being coordinated, after our entry was added;
        // the read-back at the end finds it missing.
        if (file.filename() == "AccountsMap.plist")
            local.index({alice});
    });
    EXPECT_EQ(installError(h.installer, InstallerHarness::request("<p>Jane</p>", "jane@example.com")),
              InstallerError::writeFailed("AllSignatures.plist not as expected after install"));
    EXPECT_EQ(h.installer.state(), std::nullopt) << "no finished install is recorded";
}

TEST_F(SignatureInstallTest, AnotherFileChangingDuringTheInstallFailsIt) {
    local.index({alice}).signature(alice.uniqueId, "<p>Alice</p>", "");
    const InstallOutcome first = h.installer.install(InstallerHarness::request("<p>v1</p>"));
    // Any coordinated signature file triggers an edit of Alice's file, a change outside our own
    // signature.
    FileCoordination::Scope otherWriter([&](const fs::path& file, CoordinationIntent) {
        if (file.extension() == ".mailsignature")
            local.signature(alice.uniqueId, "<p>Alice, edited</p>", "");
    });
    EXPECT_EQ(installError(h.installer, InstallerHarness::request("<p>v2</p>")),
              InstallerError::writeFailed("other signature files changed during install"));
    EXPECT_EQ(h.installer.state(), first.installed) << "the record still describes the previous install";
}

TEST_F(SignatureInstallTest, ABinaryIndexStaysBinary) {
    // Written as a binary plist; install and removal must both keep that format.
    local.index({alice, bob}, PlistFormat::binary);
    const Bytes before = indexBytes(local);
    const InstallOutcome outcome = h.installer.install(InstallerHarness::request());
    EXPECT_EQ(SignatureIndex(indexBytes(local)).format(), PlistFormat::binary);
    EXPECT_EQ(testing::indexEntries(local),
              (std::vector<SignatureEntry>{alice, bob, {outcome.installed.uniqueId, "Corvanelle", true}}));
    h.installer.remove();
    EXPECT_EQ(SignatureIndex(indexBytes(local)).format(), PlistFormat::binary);
    EXPECT_EQ(testing::indexEntries(local), (std::vector<SignatureEntry>{alice, bob}));
    // Removal restores the binary bytes exactly, not only the same entries.
    EXPECT_EQ(indexBytes(local), before);
}

TEST_F(SignatureInstallTest, ADuplicatedEntryOfOursIsReusedAndLeftOnce) {
    const InstalledSignature installed = h.installer.install(InstallerHarness::request()).installed;
    const SignatureEntry ours{installed.uniqueId, "Corvanelle", true};
    // The duplicate is checked in both plist formats.
    for (const PlistFormat format : {PlistFormat::xml, PlistFormat::binary}) {
        SCOPED_TRACE(plistFormatName(format));
        // Our id appears twice, the second time under another name; the install keeps the first
        // and drops the later copy.
        local.index({alice, ours, bob, {installed.uniqueId, "Corvanelle (old)", true}}, format);
        const InstallOutcome again = h.installer.install(InstallerHarness::request());
        EXPECT_EQ(again.installed.uniqueId, installed.uniqueId);
        EXPECT_FALSE(again.addedEntry);
        EXPECT_EQ(testing::indexEntries(local), (std::vector<SignatureEntry>{alice, ours, bob}));
        EXPECT_EQ(SignatureIndex(indexBytes(local)).format(), format);
        EXPECT_EQ(h.installer.health(), SignatureHealth::healthy(again.installed));
    }
}

// An index we could not write back correctly (a carriage return in another signature's name
// survives only a splice, and there is no place to splice) stops the install before anything,
// our record included, is written.
TEST_F(SignatureInstallTest, AnIndexThatCannotBeWrittenBackIsRefusedBeforeAnyWrite) {
    const Bytes index =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n"
        "\t<dict>\n\t\t<key>SignatureIsRich</key>\n\t\t<true/>\n\t\t<key>SignatureName</key>\n"
        "\t\t<string>W&#13;ork</string>\n\t\t<key>SignatureUniqueId</key>\n"
        "\t\t<string>A11CE000-0000-4000-8000-00000000000A</string>\n\t</dict></array>\n</plist>\n";
    local.write("AllSignatures.plist", index);
    const auto before = folderBytes(local.dir());
    const InstallerError error = installError(h.installer, InstallerHarness::request());
    EXPECT_EQ(error.kind(), InstallerError::Kind::writeFailed) << error;
    // The folder's bytes and the absent record show that the refusal came before any write.
    EXPECT_EQ(folderBytes(local.dir()), before);
    EXPECT_FALSE(fs::exists(h.stateFile()));
}

// Without the right to write our own data folder the install stops before Mail's store is
// touched, and says which file it could not save.
TEST_F(SignatureInstallTest, AReadOnlyDataFolderIsReportedBeforeMailsStoreIsTouched) {
    local.index({alice});
    // The harness keeps its state file in this data folder; mode 0555 stops anything new being
    // created in it.
    const fs::path data = h.stateFile().parent_path();
    fs::create_directories(data);
    ::chmod(data.c_str(), 0555);
    const auto before = folderBytes(local.dir());
    const std::string result = testing::runUnprivileged([&] {
        try {
            h.installer.install(InstallerHarness::request());
            return std::string("installed");
        } catch (const InstallerError& error) {
            return std::string(error.reportCode()) + " " + error.text();
        }
    });
    ::chmod(data.c_str(), 0755);
    // The operation lock lives in the same data folder and is the first thing that cannot be made.
    EXPECT_EQ(result, "SIGNATURE_WRITE_FAILED cannot take the lock " + h.installer.operationLock.file.string() +
                          ": Permission denied");
    // Mail's folder is untouched and no record exists.
    EXPECT_EQ(folderBytes(local.dir()), before);
    EXPECT_FALSE(fs::exists(h.stateFile()));
}

// A home folder whose path is not UTF-8: the record keeps the paths byte for byte, so install,
// health and removal all find the store again.
TEST(SignatureInstallPaths, AHomeThatIsNotUtf8WorksThroughInstallAndRemoval) {
    testing::TempDir temp;
    // The home's name is built from raw bytes that are not valid UTF-8, so every path below it
    // carries them too.
    const fs::path home = temp.path() / "h\xF6me-\xFF";
    fs::create_directories(home);
    const MailStoreBuilder mail(home);
    MailStore local = mail.store(StoreKind::local, 10);
    local.signature(alice.uniqueId, "<p>Alice</p>", "")
        .index({alice})
        .accountsMap({MailStore::imapAccount("ACCT-JANE", "jane@example.com")});
    const auto before = folderBytes(local.dir());
    // Built directly rather than through the harness, so the state file also lies under the
    // non-UTF-8 home.
    SignatureInstaller installer(mail.locator(), home / ".local/share/Corvanelle/installed.json", "1");

    const InstallOutcome outcome =
        installer.install(InstallerHarness::request("<p>Jane</p>", "jane@example.com"));
    EXPECT_EQ(outcome.account, AccountAssignment::assigned("jane@example.com"));
    EXPECT_EQ(installer.state(), outcome.installed);
    // The stored folder string equals the store path byte for byte.
    EXPECT_EQ(installer.state()->signaturesDir, local.dir().string());
    EXPECT_EQ(installer.health(), SignatureHealth::healthy(outcome.installed));
    installer.remove();
    auto after = folderBytes(local.dir());
    // Removal takes our id out of ACCT-JANE's list, leaving it empty.
    EXPECT_EQ(testing::accountSignatures(local, "ACCT-JANE"), std::vector<std::string>{});
    after.erase("AccountsMap.plist"); // "<array/>" comes back as an open and a close tag
    auto expected = before;
    expected.erase("AccountsMap.plist");
    EXPECT_EQ(after, expected);
    // Removal deletes the record file itself.
    EXPECT_FALSE(fs::exists(installer.stateURL));
}

} // namespace
} // namespace corvanelle
