/*
 * Exercises SpikeService::verify on a temporary home whose local signature store already holds
 * other signatures. Each fixture test first installs a test signature with the "bob" options, then
 * damages one part of the store and checks which VerifyReport fields change. Members are
 * initialised in declaration order: home_ exists before local_ fills the store, service_ is built
 * after that, and SetUp installs only once all three exist. Standalone tests cover verify's errors
 * when the state file is gone or the folder cannot be listed, and iCloudStatus with a fake status
 * probe.
 */
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/testsig/SpikeService.h"
#include "tests/support/common/Unprivileged.h"
#include "tests/support/store/SpikeHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using testing::MailStore;
using testing::spikeErrorOf;
using testing::SpikeHome;

class SpikeVerify : public ::testing::Test {
protected:
    void SetUp() override {
        InstallOptions options = SpikeHome::testOptions(StoreChoice::local, "bob");
        // Keeps the installed state so tests can reach the installed file through fileURL and its
        // entry through uniqueId.
        state_ = service_.install(options).state;
    }

    // verify returns a pair, and only the report in its second member is checked here.
    VerifyReport verify() const { return service_.verify().second; }

    SpikeHome home_;
    // Declared after home_ so its initialiser runs second: the store with other signatures exists
    // before service_ is built and before SetUp installs.
    MailStore local_ = home_.localStoreWithOthers();
    SpikeService service_ = home_.service();
    SpikeState state_;
};

TEST_F(SpikeVerify, ADeletedFileIsReportedWithTheIndexStillRead) {
    // Only the signature file goes, and the index is untouched, so the index fields still read:
    // the entry is still listed, at position 2 of 3 entries.
    fs::remove(state_.fileURL());
    const VerifyReport report = verify();
    EXPECT_FALSE(report.fileExists);
    EXPECT_FALSE(report.fileHashMatches);
    // fileSHA256 is optional and stays empty when there is no file to hash.
    EXPECT_FALSE(report.fileSHA256);
    EXPECT_FALSE(report.fileLocked);
    EXPECT_FALSE(report.ok());
    EXPECT_TRUE(report.inIndex);
    EXPECT_EQ(report.indexPosition, 2);
    EXPECT_EQ(report.indexCount, 3);
    EXPECT_TRUE(report.othersEntriesUnchanged);
    EXPECT_TRUE(report.othersFilesChanged.empty());
}

TEST_F(SpikeVerify, AnEditedFileNoLongerMatches) {
    // write takes only the file name and resolves it inside the store's folder, so this overwrites
    // the installed signature.
    local_.write(state_.fileURL().filename().string(), "edited");
    const VerifyReport report = verify();
    EXPECT_TRUE(report.fileExists);
    EXPECT_FALSE(report.fileHashMatches);
    // The report carries the hash of the bytes now on disk, not the hash recorded at install.
    EXPECT_EQ(report.fileSHA256, FileOps::sha256("edited"));
    EXPECT_FALSE(report.ok());
}

TEST_F(SpikeVerify, NamesExactlyTheOtherFilesThatChanged) {
    // write returns the store, so the calls chain.
    local_.write("added.mailsignature", "new").write("notes.txt", "changed\n");
    fs::remove(local_.path(SpikeHome::privateId + ".mailsignature"));
    // The account map changes too, yet the expected list below leaves it out: it is not counted
    // among the other signatures' files.
    local_.write("AccountsMap.plist", "ours to change while assigned\n");
    const VerifyReport report = verify();
    // A removed file, an added file and an edited file are all named.
    EXPECT_EQ(report.othersFilesChanged, (std::vector<std::string>{SpikeHome::privateId + ".mailsignature",
                                                                   "added.mailsignature", "notes.txt"}));
    EXPECT_FALSE(report.othersFilesUnchanged);
    EXPECT_FALSE(report.ok());
    // The installed signature itself was not touched, so its hash still matches.
    EXPECT_TRUE(report.fileHashMatches);
}

TEST_F(SpikeVerify, AnotherEntryChanged) {
    // The index keeps the same three entries and renames only the work entry; the installed entry
    // keeps its uniqueId and name.
    local_.index({{SpikeHome::workId, "Work (renamed)", true},
                  {SpikeHome::privateId, "Private", true},
                  {state_.uniqueId, "Corvanelle Test", true}});
    const VerifyReport report = verify();
    EXPECT_TRUE(report.inIndex);
    EXPECT_FALSE(report.othersEntriesUnchanged);
    EXPECT_FALSE(report.ok());
}

TEST_F(SpikeVerify, AnUnparsableIndexIsReportedNotThrown) {
    // A broken index gives a zero count and empty index fields instead of an exception, and the
    // file checks do not depend on it.
    local_.write("AllSignatures.plist", "not a property list");
    const VerifyReport report = verify();
    EXPECT_EQ(report.indexCount, 0);
    EXPECT_FALSE(report.inIndex);
    EXPECT_FALSE(report.indexPosition);
    EXPECT_FALSE(report.indexSHA256);
    EXPECT_FALSE(report.othersEntriesUnchanged);
    EXPECT_TRUE(report.fileHashMatches);
}

TEST_F(SpikeVerify, ALostAccountMapMeansUnassigned) {
    // Without the map, accountAssigned becomes an explicit false rather than unset, and that alone
    // makes ok() fail.
    fs::remove(local_.path("AccountsMap.plist"));
    const VerifyReport report = verify();
    EXPECT_EQ(report.accountAssigned, false);
    EXPECT_FALSE(report.ok());
}

TEST_F(SpikeVerify, ReadsOnly) {
    // Snapshots every byte of the store folder and the state file, so any write by verify would
    // show in the comparison.
    const auto before = testing::folderBytes(local_.dir());
    const Bytes stateBefore = FileOps::readFile(home_.stateURL());
    verify();
    EXPECT_EQ(testing::folderBytes(local_.dir()), before);
    EXPECT_EQ(FileOps::readFile(home_.stateURL()), stateBefore);
}

// The signature file is still installed, yet without a state file verify throws a noState error
// that names the state path.
TEST(SpikeVerifyWithoutState, NamesTheStateFileEvenWhenASignatureExists) {
    SpikeHome home;
    home.localStoreWithOthers();
    home.service().install(SpikeHome::testOptions());
    fs::remove(home.stateURL());
    EXPECT_EQ(spikeErrorOf([&] { home.service().verify(); }), "noState: " + home.stateURL().string());
}

TEST(SpikeVerifyWithoutState, AnUnlistableFolderNeedsFullDiskAccess) {
    SpikeHome home;
    const MailStore local = home.localStoreWithOthers();
    home.service().install(SpikeHome::testOptions());
    // Only the owner's execute bit is left, so the folder can be entered but not listed.
    fs::permissions(local.dir(), fs::perms::owner_exec, fs::perm_options::replace);
    // Runs without elevated rights, because a privileged process could still list the folder
    // despite its permission bits.
    const std::string error =
        testing::runUnprivileged([&] { return spikeErrorOf([&] { home.service().verify(); }); });
    // Permissions are restored before the expectation, so the temporary folder can be cleaned up
    // even if the check fails.
    fs::permissions(local.dir(), fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(error, "fullDiskAccessMissing: " + local.dir().string());
}

TEST(SpikeICloudStatus, OnlyCloudItemsHaveAStatus) {
    // The fake lets each branch of iCloudStatus be chosen: cloud decides isCloudItem, and fail
    // makes uploadState throw.
    struct FakeCloud final : CloudItemStatus {
        bool cloud = true;
        bool fail = false;
        bool isCloudItem(const fs::path&) const override { return cloud; }
        CloudUploadState uploadState(const fs::path&) const override {
            if (fail)
                throw std::runtime_error("no status");
            return {true, false};
        }
    } status;
    // uploaded and uploading come from the fake's answer; uploadState gives no download status or
    // conflicts, so those read "?".
    EXPECT_EQ(
        SpikeService::iCloudStatus("/x", status),
        (std::map<std::string, std::string>{
            {"uploaded", "true"}, {"uploading", "false"}, {"downloadStatus", "?"}, {"conflicts", "?"}}));
    status.fail = true;
    // A throwing probe gives an empty map instead of an exception.
    EXPECT_TRUE(SpikeService::iCloudStatus("/x", status).empty());
    status.cloud = false;
    EXPECT_TRUE(SpikeService::iCloudStatus("/x", status).empty());
    // The overload without a probe also gives an empty map for this path.
    EXPECT_TRUE(SpikeService::iCloudStatus("/x").empty());
}

} // namespace
} // namespace corvanelle
