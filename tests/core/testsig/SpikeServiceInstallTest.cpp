/*
 * Drives SpikeService::install against a scratch home built by SpikeHome, covering the order of
 * its refusals, how it reuses or adopts an existing test entry, how it edits the index and the
 * account map, and what state it leaves when it stops partway. Most refusal cases snapshot the
 * store folder with folderBytes first, then compare it and check that no state file exists,
 * proving nothing was written. FileChanges::Scope and FileCoordination::Scope hooks let a test
 * stop the install at a chosen write or inject another writer between its read and write. verify()
 * and removeTest() run afterwards to check that the state the install saved is consistent.
 */
#include "CorvanelleCore/files/FileChanges.h"
#include "CorvanelleCore/files/FileCoordination.h"
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/format/AccountsMap.h"
#include "CorvanelleCore/format/SignatureIndex.h"
#include "CorvanelleCore/testsig/SpikeConfig.h"
#include "CorvanelleCore/testsig/SpikeService.h"
#include "tests/support/common/ImmutableProbe.h"
#include "tests/support/store/SpikeHome.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using testing::folderBytes;
using testing::MailStore;
using testing::spikeErrorOf;
using testing::SpikeHome;

TEST(SpikeInstall, OnlyTheTestNameIsWrittenAndItIsCheckedFirst) {
    SpikeHome home; // no store at all, Mail running: the name is still the first refusal
    const SpikeService service = home.service(true);
    // The name must equal SpikeConfig::allowedName exactly: a case change, a trailing space, a
    // prefix and the empty string are each refused, and the given name is echoed after the colon.
    for (const char* name : {"corvanelle test", "Corvanelle Test ", "Corvanelle", ""})
        EXPECT_EQ(spikeErrorOf([&] { service.install(InstallOptions(name, "<p>x</p>")); }),
                  std::string("nameNotAllowed: ") + name);
}

TEST(SpikeInstall, StoreProblemsComeBeforeMail) {
    SpikeHome home;
    const SpikeService service = home.service(true);
    // Mail is also reported running here, so getting storeNotFound instead of mailRunning shows
    // that the store lookup comes before the Mail check.
    EXPECT_EQ(spikeErrorOf([&] { service.install(SpikeHome::testOptions(StoreChoice::icloud)); }),
              "storeNotFound: icloud store at " + home.mail().root(StoreKind::icloud).string());
    // With neither store present, the automatic choice does not default to one side; it refuses
    // and asks for --store.
    EXPECT_EQ(spikeErrorOf([&] { service.install(SpikeHome::testOptions(StoreChoice::automatic)); }),
              "storeNotFound: could not decide between local and iCloud store; pass --store");
}

TEST(SpikeInstall, RefusesWhileMailRunsUnlessAllowed) {
    SpikeHome home;
    const MailStore local = home.localStoreWithOthers();
    const auto before = folderBytes(local.dir());
    const SpikeService service = home.service(true);
    // The refusal has an empty detail after the colon, and the folder bytes and the absent state
    // file show it came before any write.
    EXPECT_EQ(spikeErrorOf([&] { service.install(SpikeHome::testOptions()); }), "mailRunning: ");
    EXPECT_EQ(folderBytes(local.dir()), before);
    EXPECT_FALSE(fs::exists(home.stateURL()));

    InstallOptions allowed = SpikeHome::testOptions();
    // allowMailRunning lifts only the Mail check; the same service, still reporting Mail running,
    // then installs and hands out the first id.
    allowed.allowMailRunning = true;
    EXPECT_EQ(service.install(allowed).state.uniqueId, SpikeHome::firstId);
}

// Same-named entries that cannot be proved to be ours stop the install before anything is written.
TEST(SpikeInstall, RefusesSameNamedEntriesNotProvablyOurs) {
    const std::string marked = "AAAAAAAA-0000-4000-8000-000000000001";
    const std::string other = "BBBBBBBB-0000-4000-8000-000000000002";
    // Each case arranges a local store whose index holds an entry named like the test signature
    // that must not be adopted; refused is the id the message must name.
    const struct {
        const char* what;
        std::function<void(MailStore&)> arrange;
        std::string refused;
    } cases[] = {
        {"unmarked file",
         [&](MailStore& s) {
             // The third argument is the marker put in the file; an empty one leaves the file
             // unmarked.
             s.signature(other, "<p>x</p>", "").index({{other, SpikeConfig::allowedName, true}});
         },
         other},
        {"product marker is not the test marker",
         [&](MailStore& s) {
             s.signature(other, "<p>x</p>", MailSignatureFile::productMarker)
                 .index({{other, SpikeConfig::allowedName, true}});
         },
         other},
        {"file missing",
         [&](MailStore& s) {
             s.index({{other, SpikeConfig::allowedName, true}});
         },
         other},
        {"two marked entries: the second",
         [&](MailStore& s) {
             // Both entries carry the test marker, yet the second same-named entry is still
             // refused, so the install never picks one of several candidates.
             s.signature(marked, "<p>x</p>", MailSignatureFile::marker)
                 .signature(other, "<p>x</p>", MailSignatureFile::marker)
                 .index({{marked, SpikeConfig::allowedName, true}, {other, SpikeConfig::allowedName, true}});
         },
         other},
        {"id that leaves the folder",
         [&](MailStore& s) {
             // The file sits outside the signatures folder and is properly marked, but the id
             // itself leaves the folder, so it is refused by its id.
             s.write("../escape.mailsignature",
                     MailSignatureFile::make("<p>x</p>", marked, "1", MailSignatureFile::marker).encoded())
                 .index({{"../escape", SpikeConfig::allowedName, true}});
         },
         "../escape"},
    };
    for (const auto& c : cases) {
        // A fresh home per case, so no state file or earlier write carries over between cases.
        SpikeHome home;
        MailStore local = home.mail().store(StoreKind::local);
        c.arrange(local);
        const auto before = folderBytes(local.dir());
        EXPECT_EQ(spikeErrorOf([&] { home.service().install(SpikeHome::testOptions()); }),
                  "notOurs: an entry named \"Corvanelle Test\" (" + c.refused + ") exists without our marker")
            << c.what;
        // The folder is unchanged and no state file exists, which places the ownership check
        // before every write.
        EXPECT_EQ(folderBytes(local.dir()), before) << c.what;
        EXPECT_FALSE(fs::exists(home.stateURL())) << c.what;
    }
}

TEST(SpikeInstall, AdoptsAMarkedEntryOfAnotherFolderState) {
    SpikeHome home;
    const std::string marked = "AAAAAAAA-0000-4000-8000-000000000001";
    MailStore local = home.localStoreWithOthers();
    local.signature(marked, "<p>old</p>", MailSignatureFile::marker)
        .index({{SpikeHome::workId, "Work", true}, {marked, SpikeConfig::allowedName, true}});
    // A state left from the iCloud store names no candidate here.
    const MailStore icloud = home.icloudStoreWithOthers();
    // This leaves a state file that points at the iCloud store, so the next local install cannot
    // find its entry through the state and must find the marked entry in the local index.
    home.service().install(SpikeHome::testOptions(StoreChoice::icloud));

    const Bytes indexBefore = FileOps::readFile(local.path("AllSignatures.plist"));
    const InstallResult result = home.service().install(SpikeHome::testOptions());
    // The marked entry is adopted as a reinstall: its id is kept and no entry is spliced, so the
    // index stays byte for byte as it was.
    EXPECT_TRUE(result.reinstalled);
    EXPECT_EQ(result.state.uniqueId, marked);
    EXPECT_FALSE(result.indexSplicedByteExact);
    EXPECT_EQ(result.indexBytesBefore, result.indexBytesAfter);
    EXPECT_EQ(FileOps::readFile(local.path("AllSignatures.plist")), indexBefore);
    EXPECT_TRUE(home.service().verify().second.ok());
}

// The state keeps one test signature: the one it names in the other store goes first, whether it
// was installed whole or cut short after its file, instead of staying there unknown.
TEST(SpikeInstall, AnInstallIntoTheOtherStoreFirstRemovesTheOneTheStateNames) {
    // Runs once with the first install finished and once with it stopped after the signature file
    // is written but before the index is replaced.
    for (const bool cutShort : {false, true}) {
        SCOPED_TRACE(cutShort ? "cut short after the file" : "installed whole");
        SpikeHome home;
        const MailStore local = home.localStoreWithOthers();
        const MailStore icloud = home.icloudStoreWithOthers();
        const auto icloudBefore = folderBytes(icloud.dir());
        const SpikeService service = home.service(); // one id counter for the whole story
        {
            // The hook sees each file step; throwing on any index step other than creating its
            // temporary file aborts the install after the signature file exists but before the
            // index changes.
            const FileChanges::Scope stop([&](const FileChanges::Change& change) {
                if (cutShort && change.path.filename() == "AllSignatures.plist" &&
                    change.step != FileChanges::Step::createTemporary)
                    throw std::runtime_error("stopped before the index's change");
            });
            try {
                service.install(SpikeHome::testOptions(StoreChoice::icloud, "bob"));
            } catch (const std::runtime_error&) {
                // the cut
            }
        }
        // In both runs the iCloud signature file exists, so the next install can only clean it up
        // if the saved state already names it.
        ASSERT_TRUE(fs::exists(icloud.path(SpikeHome::firstId + ".mailsignature")));

        const InstallResult result = service.install(SpikeHome::testOptions(StoreChoice::local, "bob"));
        EXPECT_EQ(result.state.store, StoreKind::local);
        // The iCloud folder is back to its starting bytes, so the earlier signature and any entry
        // it got were removed before the local install.
        EXPECT_EQ(folderBytes(icloud.dir()), icloudBefore);
        // The local map lists only the new id for the account, with no assignment left for the
        // iCloud one.
        EXPECT_EQ(AccountsMap(FileOps::readFile(local.path("AccountsMap.plist")))
                      .signaturesForAccount("ACCOUNT-BOB"),
                  std::vector<std::string>{result.state.uniqueId});
        EXPECT_TRUE(service.verify().second.ok());
    }
}

TEST(SpikeInstall, ANewStoreGetsAnIndexWithOnlyTheTestEntry) {
    SpikeHome home;
    const MailStore local = home.mail().store(StoreKind::local);
    // The local store starts without an index; the install produces one holding the test entry
    // alone, which counts neither as a splice nor as a reinstall.
    const InstallResult result = home.service().install(SpikeHome::testOptions());
    EXPECT_EQ(result.indexBytesBefore, 182);
    EXPECT_FALSE(result.reinstalled);
    EXPECT_FALSE(result.indexSplicedByteExact);
    EXPECT_EQ(SignatureIndex(FileOps::readFile(local.path("AllSignatures.plist"))).entries(),
              (std::vector<SignatureEntry>{{SpikeHome::firstId, SpikeConfig::allowedName, true}}));
    EXPECT_EQ(result.state.othersEntriesCount, 0);
    EXPECT_TRUE(home.service().verify().second.ok());
}

TEST(SpikeInstall, AnEmptyArrayTagIsNotAByteExactSplice) {
    SpikeHome home;
    MailStore local = home.mail().store(StoreKind::local);
    // An index with an empty array: the install adds its entry, yet this is reported as not a
    // byte-exact splice, unlike a populated index in the lifecycle test.
    local.index({});
    const InstallResult result = home.service().install(SpikeHome::testOptions());
    EXPECT_FALSE(result.indexSplicedByteExact);
    EXPECT_FALSE(result.reinstalled);
}

TEST(SpikeInstall, InstallingAgainReusesTheIdAndLeavesTheIndexAlone) {
    SpikeHome home;
    const MailStore local = home.localStoreWithOthers();
    const InstallResult first = home.service().install(SpikeHome::testOptions());
    const Bytes indexAfterFirst = FileOps::readFile(local.path("AllSignatures.plist"));
    // With the state still in place, the second install finds its entry, keeps the id and rewrites
    // only the signature file.
    const InstallResult second = home.service().install(SpikeHome::testOptions());
    EXPECT_TRUE(second.reinstalled);
    EXPECT_EQ(second.state.uniqueId, first.state.uniqueId);
    EXPECT_EQ(second.indexBytesBefore, second.indexBytesAfter);
    EXPECT_FALSE(second.indexSplicedByteExact);
    EXPECT_NE(second.state.fileSHA256, first.state.fileSHA256); // a fresh Message-Id
    EXPECT_EQ(FileOps::readFile(local.path("AllSignatures.plist")), indexAfterFirst);
    // The other entries were not touched between the two installs, so their digest is the same.
    EXPECT_EQ(second.state.othersEntriesDigest, first.state.othersEntriesDigest);
    EXPECT_TRUE(home.service().verify().second.ok());
}

TEST(SpikeInstall, ARenamedEntryKeepsItsIdAndNameButNoLongerVerifies) {
    SpikeHome home;
    MailStore local = home.localStoreWithOthers();
    home.service().install(SpikeHome::testOptions());
    // The index now gives the test id another name; a reinstall still matches it by id and keeps
    // both the id and the new name.
    local.index({{SpikeHome::workId, "Work", true},
                 {SpikeHome::privateId, "Private", true},
                 {SpikeHome::firstId, "Renamed", true}});
    const InstallResult again = home.service().install(SpikeHome::testOptions());
    EXPECT_TRUE(again.reinstalled);
    EXPECT_EQ(again.state.uniqueId, SpikeHome::firstId);
    EXPECT_EQ(SignatureIndex(FileOps::readFile(local.path("AllSignatures.plist"))).entries().back().name,
              "Renamed");
    // Unlike install, verify and removal require the allowed name: verify no longer finds the
    // entry, and removal refuses it.
    EXPECT_FALSE(home.service().verify().second.inIndex);
    EXPECT_EQ(spikeErrorOf([&] { home.service().removeTest(false); }),
              "notOurs: entry " + SpikeHome::firstId + " is no longer named \"Corvanelle Test\"");
}

TEST(SpikeInstall, AccountProblemsStopItBeforeAnyWrite) {
    SpikeHome home;
    MailStore local = home.localStoreWithOthers();
    const auto before = folderBytes(local.dir());
    // Builds options with the given account query and returns the refusal text, so each check
    // reads as one line.
    const auto refusal = [&](const char* account) {
        InstallOptions options = SpikeHome::testOptions();
        options.account = account;
        return spikeErrorOf([&] { home.service().install(options); });
    };
    // A query matching two accounts and one matching none are both refused, with the folder left
    // unchanged.
    EXPECT_EQ(refusal("example"), "accountNotFound: example: 2 matches, be more specific");
    EXPECT_EQ(refusal("carol@example.net"), "accountNotFound: carol@example.net: no match");
    EXPECT_EQ(folderBytes(local.dir()), before);

    // Without the local map, any account query is refused before a state file is written.
    fs::remove(local.path("AccountsMap.plist"));
    EXPECT_EQ(refusal("bob"), "accountNotFound: no AccountsMap.plist in the local store");
    EXPECT_FALSE(fs::exists(home.stateURL()));
}

TEST(SpikeInstall, AnICloudSignatureIsAssignedInTheLocalMap) {
    SpikeHome home;
    const MailStore local = home.localStoreWithOthers();
    MailStore icloud = home.icloudStoreWithOthers();
    // A map file in the iCloud folder is not used: the assignment goes to the local map, and the
    // stray copy is not tracked among the others files.
    icloud.write("AccountsMap.plist", "a stray copy that someone else changes\n");
    InstallOptions options = SpikeHome::testOptions(StoreChoice::icloud);
    options.account = "bob@example.org";
    const InstallResult result = home.service().install(options);
    EXPECT_EQ(result.state.accountsMapPath, local.path("AccountsMap.plist").string());
    EXPECT_FALSE(result.state.othersFiles.contains("AccountsMap.plist"));
    // Because the stray copy is not tracked, changing it afterwards does not fail verify.
    icloud.write("AccountsMap.plist", "changed\n");
    const VerifyReport report = home.service().verify().second;
    EXPECT_TRUE(report.ok());
    EXPECT_EQ(report.accountAssigned, true);
}

// A locked file that the install would have to write is refused before anything is written.
TEST(SpikeInstall, ALockedFileItWouldWriteIsRefused) {
    const struct {
        const char* file;
        std::optional<std::string> account;
    } cases[] = {{"AllSignatures.plist", std::nullopt}, {"AccountsMap.plist", "bob"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SpikeHome home;
        const MailStore local = home.localStoreWithOthers();
        // Skipped where the file system does not let the test set the immutable flag.
        if (!testing::immutableFlagUsable(local.dir()))
            GTEST_SKIP() << "the immutable flag cannot be set here";
        const auto before = folderBytes(local.dir());
        FileOps::setLocked(local.path(c.file), true);
        // The refusal names the locked path, and the folder and the absent state file show that
        // nothing was written first.
        EXPECT_EQ(spikeErrorOf(
                      [&] { home.service().install(SpikeHome::testOptions(StoreChoice::local, c.account)); }),
                  "foreignFileLocked: " + local.path(c.file).string());
        FileOps::setLocked(local.path(c.file), false);
        EXPECT_EQ(folderBytes(local.dir()), before);
        EXPECT_FALSE(fs::exists(home.stateURL()));
    }
}

// A file that another program changes between our read and our write keeps its change.
TEST(SpikeInstall, NeverOverwritesAChangeMadeSinceTheRead) {
    for (const char* file : {"AllSignatures.plist", "AccountsMap.plist"}) {
        SpikeHome home;
        const MailStore local = home.localStoreWithOthers();
        // Their edit: a comment after the XML declaration, so the file still parses.
        Bytes theirs = FileOps::readFile(local.path(file));
        theirs.insert(theirs.find('\n') + 1, "<!-- edited by Mail -->\n");
        // Whenever the install coordinates on this file, the hook writes their version without
        // coordination, which puts a change between the install's read and its write.
        FileCoordination::Scope otherWriter([&](const fs::path& target, CoordinationIntent) {
            if (target.filename() == file)
                FileOps::atomicWriteUncoordinated(theirs, target, 0600);
        });
        InstallOptions options = SpikeHome::testOptions();
        options.account = "bob";
        // The install stops with verificationFailed and the file keeps their edit instead of being
        // overwritten.
        EXPECT_EQ(spikeErrorOf([&] { home.service().install(options); }).rfind("verificationFailed: ", 0), 0u)
            << file;
        EXPECT_EQ(FileOps::readFile(local.path(file)), theirs) << file;
        // The state names what the install was about to create, so a removal takes out what it
        // wrote before it gave up, and nothing of theirs.
        FileCoordination::Scope noOtherWriter([](const fs::path&, CoordinationIntent) {});
        home.service().removeTest(false);
        EXPECT_FALSE(fs::exists(local.path(SpikeHome::firstId + ".mailsignature"))) << file;
        EXPECT_EQ(FileOps::readFile(local.path(file)), theirs) << file;
        EXPECT_FALSE(fs::exists(home.stateURL())) << file;
    }
}

// An earlier assignment is carried into the new state only for the same signature in the same folder.
TEST(SpikeInstall, CarriesTheAccountOnlyForTheSameSignature) {
    SpikeHome home;
    MailStore local = home.localStoreWithOthers();
    const SpikeService service = home.service(); // one id counter for the whole story
    InstallOptions withAccount = SpikeHome::testOptions();
    withAccount.account = "bob";
    // The first install assigns the test signature to an account.
    service.install(withAccount);

    // A later install with no account keeps the earlier assignment, because the id and the folder
    // are unchanged.
    const InstallResult same = service.install(SpikeHome::testOptions());
    EXPECT_EQ(same.state.uniqueId, SpikeHome::firstId);
    EXPECT_EQ(same.state.accountKey, "ACCOUNT-BOB");
    EXPECT_EQ(service.verify().second.accountAssigned, true);

    // Mail dropped the entry: the next install is a new signature that no account uses.
    local.index({{SpikeHome::workId, "Work", true}, {SpikeHome::privateId, "Private", true}});
    fs::remove(local.path(SpikeHome::firstId + ".mailsignature"));
    const InstallResult fresh = service.install(SpikeHome::testOptions());
    EXPECT_NE(fresh.state.uniqueId, SpikeHome::firstId);
    // The new id carries no account and no map path; since the install did not write the map, it
    // is tracked among the others files.
    EXPECT_FALSE(fresh.state.accountKey);
    EXPECT_FALSE(fresh.state.accountsMapPath);
    EXPECT_TRUE(fresh.state.othersFiles.contains("AccountsMap.plist"));
    const VerifyReport report = service.verify().second;
    EXPECT_TRUE(report.ok());
    EXPECT_FALSE(report.accountAssigned);

    const Bytes mapBefore = FileOps::readFile(local.path("AccountsMap.plist"));
    // Removal leaves the map unchanged because this state recorded no assignment to undo.
    const auto removed = service.removeTest(false);
    EXPECT_FALSE(removed.accountsUnassigned);
    EXPECT_EQ(FileOps::readFile(local.path("AccountsMap.plist")), mapBefore);
}

} // namespace
} // namespace corvanelle
