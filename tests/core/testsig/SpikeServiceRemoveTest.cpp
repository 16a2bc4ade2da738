/*
 * Exercises SpikeService::removeTest in a temporary SpikeHome. Each test builds a Mail signatures
 * store, often installs the test signature, then spoils the store, the saved state or the account
 * map and checks what removal reports. Errors are compared as the text spikeErrorOf gives, "kind:
 * detail". Most tests snapshot the folder with folderBytes before the call and compare after, so a
 * refused removal is shown to have written nothing. Many also check whether the state file at
 * stateURL survives the call.
 */
#include "CorvanelleCore/files/FileChanges.h"
#include "CorvanelleCore/files/FileCoordination.h"
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/TemporaryFiles.h"
#include "CorvanelleCore/format/AccountsMap.h"
#include "CorvanelleCore/format/SignatureIndex.h"
#include "CorvanelleCore/testsig/SpikeConfig.h"
#include "CorvanelleCore/testsig/SpikeService.h"
#include "CorvanelleCore/util/Uuid.h"
#include "tests/support/common/ImmutableProbe.h"
#include "tests/support/common/TestFiles.h"
#include "tests/support/common/Unprivileged.h"
#include "tests/support/store/SpikeHome.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using testing::folderBytes;
using testing::MailStore;
using testing::spikeErrorOf;
using testing::SpikeHome;

// Two fixed ids: where the tests write signature files, the first gets MailSignatureFile::marker
// and the second an empty marker.
const std::string marked = "AAAAAAAA-0000-4000-8000-000000000001";
const std::string unmarked = "BBBBBBBB-0000-4000-8000-000000000002";

TEST(SpikeRemove, RefusesWhileMailRunsBeforeReadingAnything) {
    SpikeHome home;
    // A directory at the state path cannot be loaded as a state file. Getting mailRunning anyway
    // shows that the running check comes before the state is read.
    fs::create_directories(home.stateURL()); // a state that could not even be read
    // The true argument gives a service that finds Mail running, as the mailRunning error shows.
    EXPECT_EQ(spikeErrorOf([&] { home.service(true).removeTest(false); }), "mailRunning: ");
    // With the state path gone as well the answer is the same, so the check does not depend on
    // whether a state exists.
    fs::remove(home.stateURL());
    EXPECT_EQ(spikeErrorOf([&] { home.service(true).removeTest(false); }), "mailRunning: ");
}

TEST(SpikeRemove, WithoutStateFindsNothingToRemove) {
    SpikeHome home;
    const MailStore local = home.localStoreWithOthers();
    // With no state file, removal has to search the store for the test signature. A store holding
    // only other signatures gives noState, naming that store's folder.
    EXPECT_EQ(spikeErrorOf([&] { home.service().removeTest(false); }),
              "noState: no \"Corvanelle Test\" signature found in " + local.dir().string());
}

TEST(SpikeRemove, WithoutStateRefusesAnUnmarkedEntryInAnyOrder) {
    // Both index orders are tried, so the refusal cannot depend on which entry the search meets
    // first.
    for (bool markedFirst : {true, false}) {
        SpikeHome home;
        MailStore local = home.mail().store(StoreKind::local);
        local.signature(marked, "<p>x</p>", MailSignatureFile::marker).signature(unmarked, "<p>y</p>", "");
        // Both entries carry the allowed name and the flag true, so only the marker in the file
        // tells them apart.
        local.index(markedFirst ? std::vector<SignatureEntry>{{marked, SpikeConfig::allowedName, true},
                                                              {unmarked, SpikeConfig::allowedName, true}}
                                : std::vector<SignatureEntry>{{unmarked, SpikeConfig::allowedName, true},
                                                              {marked, SpikeConfig::allowedName, true}});
        const auto before = folderBytes(local.dir());
        EXPECT_EQ(spikeErrorOf([&] { home.service().removeTest(false); }),
                  "notOurs: " + unmarked + " has our name but not our marker");
        // The folder must be byte-for-byte unchanged. The marked signature is not removed either
        // while an unmarked one shares the name.
        EXPECT_EQ(folderBytes(local.dir()), before);
    }
}

TEST(SpikeRemove, WithoutStateRemovesTheMarkedSignature) {
    SpikeHome home;
    const MailStore local = home.localStoreWithOthers();
    const auto before = folderBytes(local.dir());
    // Installing and then deleting the state file leaves a marked signature that removal can only
    // find by searching.
    home.service().install(SpikeHome::testOptions());
    fs::remove(home.stateURL());
    const auto removed = home.service().removeTest(false);
    EXPECT_TRUE(removed.fileRemoved);
    EXPECT_TRUE(removed.indexEntryRemoved);
    EXPECT_FALSE(removed.accountsUnassigned);
    // Install followed by removal leaves the folder exactly as it began, index included.
    EXPECT_EQ(folderBytes(local.dir()), before);
}

// An id from the index never makes removal touch a file outside the signatures folder.
TEST(SpikeRemove, NeverDeletesOutsideTheFolder) {
    SpikeHome home;
    MailStore local = home.mail().store(StoreKind::local);
    // The target sits next to the signatures folder, in its parent, not inside it.
    const fs::path outside = local.dir().parent_path() / "escape.mailsignature";
    const Bytes markedFile =
        MailSignatureFile::make("<p>x</p>", marked, "1", MailSignatureFile::marker).encoded();
    // The id "../escape" joined with the folder and the .mailsignature suffix names that outside
    // file, which does carry the marker.
    local.write("../escape.mailsignature", markedFile).index({{"../escape", SpikeConfig::allowedName, true}});
    // The error says the entry lacks the marker even though the outside file has one, and the
    // outside file's bytes stay unchanged.
    EXPECT_EQ(spikeErrorOf([&] { home.service().removeTest(false); }),
              "notOurs: ../escape has our name but not our marker");
    EXPECT_EQ(FileOps::readFile(outside), markedFile);
}

TEST(SpikeRemove, AnEntryGoneFromTheIndexStillHasItsFileAndAssignmentRemoved) {
    SpikeHome home;
    MailStore local = home.localStoreWithOthers();
    const auto before = folderBytes(local.dir());
    InstallOptions options = SpikeHome::testOptions();
    // Assigning the signature to bob makes the install write it into AccountsMap.plist as well.
    options.account = "bob";
    const SpikeState state = home.service().install(options).state;
    // Writing back the index as it was before the install drops our entry, while the signature
    // file and the assignment stay.
    local.write("AllSignatures.plist", before.at("AllSignatures.plist")); // Mail dropped the entry
    // Reads the index's inode, so a write that replaces the file shows up as a changed inode.
    const auto inode = [&] {
        struct stat info {};
        stat(local.path("AllSignatures.plist").c_str(), &info);
        return info.st_ino;
    };
    const auto indexInode = inode();

    const auto removed = home.service().removeTest(false);
    EXPECT_EQ(removed.uniqueId, state.uniqueId);
    EXPECT_TRUE(removed.fileRemoved);
    // indexEntryRemoved is false because no entry was left to remove, yet the file and bob's
    // assignment are still taken out.
    EXPECT_FALSE(removed.indexEntryRemoved);
    EXPECT_TRUE(removed.accountsUnassigned);
    EXPECT_FALSE(fs::exists(state.fileURL()));
    EXPECT_EQ(FileOps::readFile(local.path("AllSignatures.plist")), before.at("AllSignatures.plist"));
    EXPECT_EQ(inode(), indexInode); // not written again
    EXPECT_TRUE(AccountsMap(FileOps::readFile(local.path("AccountsMap.plist")))
                    .signaturesForAccount("ACCOUNT-BOB")
                    .empty());
    EXPECT_FALSE(fs::exists(home.stateURL()));
}

// A removal that got past the entry and the file but not the account map: the next install
// takes the old id out of the map first instead of leaving it assigned for ever.
TEST(SpikeRemove, ARemovalStoppedBeforeTheAccountMapIsFinishedByTheNextInstall) {
    SpikeHome home;
    const MailStore local = home.localStoreWithOthers();
    SpikeService service = home.service();
    // With newUuid each install draws a fresh id, so the second install cannot reuse the first
    // one's.
    service.uuids = newUuid; // as in the tool: a new install never meets the old id again
    const SpikeState first = service.install(SpikeHome::testOptions(StoreChoice::local, "bob")).state;
    {
        // Throws on every step of a change to AccountsMap.plist after its temporary is created.
        // Removal therefore stops with the map unchanged, after the file is gone, as checked
        // below.
        const FileChanges::Scope stop([](const FileChanges::Change& change) {
            if (change.path.filename() == "AccountsMap.plist" &&
                change.step != FileChanges::Step::createTemporary)
                throw std::runtime_error("stopped before the account map's change");
        });
        // The scope ends with this block, so the install below runs without the hook.
        EXPECT_THROW(service.removeTest(false), std::runtime_error);
    }
    const auto bobs = [&] {
        return AccountsMap(FileOps::readFile(local.path("AccountsMap.plist")))
            .signaturesForAccount("ACCOUNT-BOB");
    };
    ASSERT_FALSE(fs::exists(first.fileURL()));
    // bob still holds the first id: the stale assignment the next install has to clear.
    ASSERT_EQ(bobs(), std::vector<std::string>{first.uniqueId});

    const SpikeState second = service.install(SpikeHome::testOptions(StoreChoice::local, "bob")).state;
    EXPECT_NE(second.uniqueId, first.uniqueId);
    // Only the new id is left for bob, so the install took the old one out before adding its own.
    EXPECT_EQ(bobs(), std::vector<std::string>{second.uniqueId});
    EXPECT_TRUE(service.verify().second.ok());
}

// With the test signature in iCloud the account map is still the local store's: a temporary file
// that a cut write of it left there goes with the removal.
TEST(SpikeRemove, AStaleTemporaryOfTheLocalAccountMapGoesWithAnICloudSignature) {
    SpikeHome home;
    const MailStore local = home.localStoreWithOthers();
    home.icloudStoreWithOthers();
    // The install assigns bob in the local store's account map even though the signature lies in
    // iCloud.
    const SpikeState state = home.service().install(SpikeHome::testOptions(StoreChoice::icloud, "bob")).state;
    ASSERT_EQ(state.store, StoreKind::icloud);
    // nameBeside gives the temporary name that sits next to the map. A file written there stands
    // for one a cut write left behind.
    const fs::path stale = TemporaryFiles::nameBeside(local.path("AccountsMap.plist"));
    testing::writeBytes(stale, "half a map");
    home.service().removeTest(false);
    EXPECT_FALSE(fs::exists(stale));
}

// An account map that is there but cannot be read or parsed refuses the removal before anything
// changes and keeps the state, the error saying why, so that a removal run once the map is fixed
// still takes the id out; a map that is gone has nothing left to take out.
TEST(SpikeRemove, AnAccountMapItCannotEditKeepsTheStateForALaterRemoval) {
    // Each case spoils the map after install, then tries removal without privileges. A refusal
    // must keep the state and the folder, and a later removal with the map restored must finish
    // the job.
    const struct {
        const char* name;
        std::function<void(MailStore&)> spoil;
        // The error for the signature's id and the map's path; "no error": the removal goes
        // through and clears the state.
        std::function<std::string(const std::string&, const fs::path&)> error;
    } cases[] = {
        {"unreadable",
         [](MailStore& local) {
             // With no permission bits left, the unprivileged run gets Permission denied when
             // reading the map.
             fs::permissions(local.path("AccountsMap.plist"), fs::perms::none, fs::perm_options::replace);
         },
         [](const std::string& id, const fs::path& map) {
             return "io: Cannot take the test signature " + id + " out of " + map.string() +
                    " (Permission denied). The saved state is kept: make the file readable, then run the "
                    "removal again.";
         }},
        {"not a property list",
         [](MailStore& local) { local.write("AccountsMap.plist", "not a property list"); },
         [](const std::string&, const fs::path&) {
             // Text that is not a property list is reported as a root that is not a dict.
             return std::string("plistUnexpectedFormat: AccountsMap.plist root is not a dict");
         }},
        {"gone", [](MailStore& local) { fs::remove(local.path("AccountsMap.plist")); },
         [](const std::string&, const fs::path&) { return std::string("no error"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpikeHome home;
        MailStore local = home.localStoreWithOthers();
        const SpikeService service = home.service();
        const SpikeState installed = service.install(SpikeHome::testOptions(StoreChoice::local, "bob")).state;
        const fs::path map = local.path("AccountsMap.plist");
        const auto before = folderBytes(local.dir());
        c.spoil(local);
        // Run unprivileged so that the cleared permissions actually stop the read, which they need
        // not for a privileged user.
        const std::string outcome = testing::runUnprivileged([&] {
            return spikeErrorOf([&] {
                // For a map that is gone, reporting an unassignment would be wrong, so it is
                // turned into an error that the comparison catches.
                if (service.removeTest(false).accountsUnassigned)
                    throw std::logic_error("unassigned from a map that is gone");
            });
        });
        const std::string expected = c.error(installed.uniqueId, map);
        EXPECT_EQ(outcome, expected);
        // Only the "gone" case expects no error. There the state is cleared and nothing is left to
        // retry.
        const bool kept = expected != "no error";
        EXPECT_EQ(fs::exists(home.stateURL()), kept);
        if (!kept)
            continue;
        // Restoring the map's bytes and owner read/write undoes the spoiling, including the
        // permissions in the unreadable case.
        local.write("AccountsMap.plist", before.at("AccountsMap.plist"));
        fs::permissions(map, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        // Once restored, the folder equals the snapshot, so the refused removal touched neither
        // the signature file nor the index.
        EXPECT_EQ(folderBytes(local.dir()), before) << "refused before any change";
        const SpikeService::RemoveResult removed = service.removeTest(false); // once the map can be edited
        EXPECT_TRUE(removed.fileRemoved);
        EXPECT_TRUE(removed.indexEntryRemoved);
        EXPECT_TRUE(removed.accountsUnassigned);
        EXPECT_TRUE(AccountsMap(FileOps::readFile(map)).signaturesForAccount("ACCOUNT-BOB").empty());
        EXPECT_FALSE(fs::exists(home.stateURL()));
    }
}

TEST(SpikeRemove, AFailedCheckKeepsTheStateFile) {
    SpikeHome home;
    const MailStore local = home.localStoreWithOthers();
    home.service().install(SpikeHome::testOptions());
    // Another program adds a file while we delete ours.
    FileCoordination::Scope otherWriter([&](const fs::path&, CoordinationIntent intent) {
        if (intent == CoordinationIntent::deleting)
            testing::writeBytes(local.path("new.mailsignature"), "someone else's");
    });
    EXPECT_EQ(spikeErrorOf([&] { home.service().removeTest(false); }),
              "verificationFailed: other files changed during remove");
    // The failed check leaves the state file in place.
    EXPECT_TRUE(fs::exists(home.stateURL()));
}

TEST(SpikeRemove, NeverOverwritesAnIndexChangedSinceTheRead) {
    SpikeHome home;
    const MailStore local = home.localStoreWithOthers();
    home.service().install(SpikeHome::testOptions());
    // The index as the other writer leaves it: our version plus a trailing comment.
    const Bytes theirs = FileOps::readFile(local.path("AllSignatures.plist")) + "<!-- Mail -->\n";
    // When removal coordinates on the index, the hook first replaces it uncoordinated, so the
    // index changes after removal has read it.
    FileCoordination::Scope otherWriter([&](const fs::path& target, CoordinationIntent) {
        if (target.filename() == "AllSignatures.plist")
            FileOps::atomicWriteUncoordinated(theirs, target, 0600);
    });
    // Only the error kind is checked, as a prefix found at position 0.
    EXPECT_EQ(spikeErrorOf([&] { home.service().removeTest(false); }).rfind("verificationFailed: ", 0), 0u);
    // The other writer's bytes stay in place and the state is kept.
    EXPECT_EQ(FileOps::readFile(local.path("AllSignatures.plist")), theirs);
    EXPECT_TRUE(fs::exists(home.stateURL()));
}

// A locked index is refused before anything changes, also when our entry is already gone from
// it and only our marked file is left to delete.
TEST(SpikeRemove, ALockedIndexIsRefusedBeforeAnyWrite) {
    // Covers both cases: our entry is still listed, or only the marked file remains.
    for (const bool entryListed : {true, false}) {
        SCOPED_TRACE(entryListed ? "entry listed" : "entry already gone");
        SpikeHome home;
        MailStore local = home.localStoreWithOthers();
        // Skipped where the file system will not take the immutable flag.
        if (!testing::immutableFlagUsable(local.dir()))
            GTEST_SKIP() << "the immutable flag cannot be set here";
        // The index before the install, holding only the other signatures; writing it back drops
        // our entry.
        const Bytes othersIndex = FileOps::readFile(local.path("AllSignatures.plist"));
        const SpikeState state = home.service().install(SpikeHome::testOptions()).state;
        if (!entryListed)
            local.write("AllSignatures.plist", othersIndex);
        const auto before = folderBytes(local.dir());
        // The signature file must be present, so there is something the locked refusal has to
        // leave alone.
        ASSERT_TRUE(before.contains(state.fileURL().filename().string()));
        // With the index locked, removal must refuse before it deletes the signature file or
        // writes anything.
        FileOps::setLocked(local.path("AllSignatures.plist"), true);
        EXPECT_EQ(spikeErrorOf([&] { home.service().removeTest(false); }),
                  "foreignFileLocked: " + local.path("AllSignatures.plist").string());
        // Unlocked again before the folder is compared with the snapshot.
        FileOps::setLocked(local.path("AllSignatures.plist"), false);
        EXPECT_EQ(folderBytes(local.dir()), before);
        EXPECT_TRUE(fs::exists(home.stateURL()));
    }
}

} // namespace
} // namespace corvanelle
