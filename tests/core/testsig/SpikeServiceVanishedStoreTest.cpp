#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/format/AccountsMap.h"
#include "CorvanelleCore/format/SignatureIndex.h"
#include "CorvanelleCore/plist/Plist.h"
#include "CorvanelleCore/testsig/SpikeConfig.h"
#include "CorvanelleCore/testsig/SpikeService.h"
#include "tests/support/common/Unprivileged.h"
#include "tests/support/store/SpikeHome.h"

#include <gtest/gtest.h>
#include <set>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using testing::folderBytes;
using testing::MailStore;
using testing::spikeErrorOf;
using testing::SpikeHome;

// A test signature installed in the iCloud store and assigned to Bob in the local account map;
// then iCloud is turned off and its whole container is gone, the state file still naming it.
class SpikeVanishedStore : public ::testing::Test {
protected:
    void SetUp() override {
        installed_ = service_.install(SpikeHome::testOptions(StoreChoice::icloud, "bob")).state;
        fs::remove_all(home_.mail().root(StoreKind::icloud));
        ASSERT_FALSE(fs::exists(icloud_.dir()));
    }

    // The local store's files now against `before`, leaving out the names given: the account map
    // by its values (each edit writes it anew), every other file byte for byte.
    void expectLocalAsBefore(std::map<std::string, Bytes> before,
                             const std::set<std::string>& ours = {}) const {
        auto now = folderBytes(local_.dir());
        for (const std::string& name : ours) {
            now.erase(name);
            before.erase(name);
        }
        EXPECT_EQ(Plist::parse(now.at("AccountsMap.plist")).root,
                  Plist::parse(before.at("AccountsMap.plist")).root);
        now.erase("AccountsMap.plist");
        before.erase("AccountsMap.plist");
        EXPECT_EQ(now, before);
    }

    std::vector<std::string> bobsSignatures() const {
        return AccountsMap(FileOps::readFile(local_.path("AccountsMap.plist")))
            .signaturesForAccount("ACCOUNT-BOB");
    }

    SpikeHome home_;
    MailStore local_ = home_.localStoreWithOthers();
    MailStore icloud_ = home_.icloudStoreWithOthers();
    std::map<std::string, Bytes> localBefore_ = folderBytes(local_.dir());
    SpikeService service_ = home_.service(); // one id counter for the whole story
    SpikeState installed_;
};

TEST_F(SpikeVanishedStore, InstallGoesIntoTheStoreInUse) {
    ASSERT_EQ(bobsSignatures(), std::vector<std::string>{installed_.uniqueId});
    const InstallResult result = service_.install(SpikeHome::testOptions(StoreChoice::automatic));

    EXPECT_EQ(result.state.store, StoreKind::local);
    EXPECT_EQ(result.state.signaturesDir, local_.dir().string());
    EXPECT_NE(result.state.uniqueId, installed_.uniqueId);
    EXPECT_FALSE(result.reinstalled);
    EXPECT_TRUE(result.indexSplicedByteExact);
    EXPECT_FALSE(result.state.accountKey);                 // the old assignment went with the old signature
    const auto saved = SpikeState::load(home_.stateURL()); // the state is rewritten for the new one
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->uniqueId, result.state.uniqueId);
    EXPECT_EQ(saved->signaturesDir, local_.dir().string());
    EXPECT_TRUE(service_.verify().second.ok());

    // The local store gained exactly the new file and its entry; Bob's old assignment is gone.
    const std::string fileName = result.state.uniqueId + ".mailsignature";
    EXPECT_TRUE(fs::exists(local_.path(fileName)));
    auto entries = SignatureIndex(localBefore_.at("AllSignatures.plist")).entries();
    entries.push_back({result.state.uniqueId, SpikeConfig::allowedName, true});
    EXPECT_EQ(SignatureIndex(FileOps::readFile(local_.path("AllSignatures.plist"))).entries(), entries);
    EXPECT_TRUE(bobsSignatures().empty());
    expectLocalAsBefore(localBefore_, {fileName, "AllSignatures.plist"});
    EXPECT_FALSE(fs::exists(home_.mail().root(StoreKind::icloud))); // nothing was made there
}

TEST_F(SpikeVanishedStore, RemovalTakesOutTheAssignmentAndClearsTheState) {
    const SpikeService::RemoveResult removed = service_.removeTest(false);
    EXPECT_EQ(removed.uniqueId, installed_.uniqueId);
    EXPECT_TRUE(removed.folderGone);
    EXPECT_FALSE(removed.fileRemoved);
    EXPECT_FALSE(removed.indexEntryRemoved);
    EXPECT_TRUE(removed.accountsUnassigned);
    EXPECT_FALSE(fs::exists(home_.stateURL()));
    expectLocalAsBefore(localBefore_);
    EXPECT_FALSE(fs::exists(home_.mail().root(StoreKind::icloud)));
    // Nothing is left for a second removal.
    EXPECT_EQ(spikeErrorOf([&] { service_.removeTest(false); }),
              "noState: no \"Corvanelle Test\" signature found in " + local_.dir().string());
}

TEST_F(SpikeVanishedStore, RemovalWithoutAnAssignmentOnlyClearsTheState) {
    SpikeState state = installed_;
    state.accountKey.reset();
    state.accountsMapPath.reset();
    state.save(home_.stateURL());
    const auto localNow = folderBytes(local_.dir());
    const SpikeService::RemoveResult removed = service_.removeTest(false);
    EXPECT_TRUE(removed.folderGone);
    EXPECT_FALSE(removed.accountsUnassigned);
    EXPECT_FALSE(fs::exists(home_.stateURL()));
    EXPECT_EQ(folderBytes(local_.dir()), localNow);
}

TEST_F(SpikeVanishedStore, VerifySaysTheFolderIsGoneAndChangesNothing) {
    const auto localNow = folderBytes(local_.dir());
    const Bytes stateBefore = FileOps::readFile(home_.stateURL());
    EXPECT_EQ(spikeErrorOf([&] { service_.verify(); }),
              "storeNotFound: the signatures folder " + icloud_.dir().string() +
                  " that the test signature was installed in no longer exists; removing the test signature "
                  "clears the saved state");
    EXPECT_EQ(FileOps::readFile(home_.stateURL()), stateBefore);
    EXPECT_EQ(folderBytes(local_.dir()), localNow);
}

// A folder that is there but cannot be looked into is not gone: nothing is cleared.
TEST_F(SpikeVanishedStore, AFolderHiddenByPermissionsIsNotGone) {
    fs::create_directories(icloud_.dir());
    const fs::path container = home_.mail().root(StoreKind::icloud);
    fs::permissions(container, fs::perms::none, fs::perm_options::replace);
    const std::string outcome = testing::runUnprivileged([&] {
        std::string text = spikeErrorOf([&] { service_.verify(); }) + "\n";
        try {
            service_.removeTest(false);
            text += "removed";
        } catch (const std::exception&) {
            text += "refused";
        }
        return text;
    });
    fs::permissions(container, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(outcome, "fullDiskAccessMissing: " + icloud_.dir().string() + "\nrefused");
    EXPECT_TRUE(fs::exists(home_.stateURL()));
    EXPECT_EQ(bobsSignatures(), std::vector<std::string>{installed_.uniqueId});
}

} // namespace
} // namespace corvanelle
