#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/format/AccountsMap.h"
#include "CorvanelleCore/format/SignatureIndex.h"
#include "CorvanelleCore/plist/Plist.h"
#include "CorvanelleCore/testsig/SpikeConfig.h"
#include "CorvanelleCore/testsig/SpikeService.h"
#include "tests/support/common/Unprivileged.h"
#include "tests/support/store/SpikeHome.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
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

    // Ways the store can be gone: nothing left, or a file standing where the iCloud container or
    // the signatures folder was.
    enum class Gone { nothingLeft, fileForContainer, fileForSignaturesFolder };
    static constexpr Gone ways[] = {Gone::nothingLeft, Gone::fileForContainer, Gone::fileForSignaturesFolder};
    static const char* nameOf(Gone way) {
        return way == Gone::nothingLeft        ? "nothing left"
               : way == Gone::fileForContainer ? "a file where the iCloud container was"
                                               : "a file where the signatures folder was";
    }
    // Leaves the store gone that way; returns the file that stands in its place, if any.
    std::optional<fs::path> leave(Gone way) const {
        fs::remove_all(home_.mail().root(StoreKind::icloud));
        if (way == Gone::nothingLeft)
            return std::nullopt;
        const fs::path file =
            way == Gone::fileForContainer ? home_.mail().root(StoreKind::icloud) : icloud_.dir();
        fs::create_directories(file.parent_path());
        testing::writeBytes(file, "not a folder");
        return file;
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
    const Bytes state = FileOps::readFile(home_.stateURL());
    const Bytes map = FileOps::readFile(local_.path("AccountsMap.plist"));
    for (const Gone way : ways) {
        SCOPED_TRACE(nameOf(way));
        testing::writeBytes(home_.stateURL(), state);
        testing::writeBytes(local_.path("AccountsMap.plist"), map);
        const std::optional<fs::path> standing = leave(way);
        const SpikeService::RemoveResult removed = service_.removeTest(false);
        EXPECT_EQ(removed.uniqueId, installed_.uniqueId);
        EXPECT_TRUE(removed.folderGone);
        EXPECT_FALSE(removed.fileRemoved);
        EXPECT_FALSE(removed.indexEntryRemoved);
        EXPECT_TRUE(removed.accountsUnassigned);
        EXPECT_FALSE(fs::exists(home_.stateURL()));
        expectLocalAsBefore(localBefore_);
        if (standing)
            EXPECT_EQ(FileOps::readFile(*standing), "not a folder");
        else
            EXPECT_FALSE(fs::exists(home_.mail().root(StoreKind::icloud)));
        // Nothing is left for a second removal.
        EXPECT_EQ(spikeErrorOf([&] { service_.removeTest(false); }),
                  "noState: no \"Corvanelle Test\" signature found in " + local_.dir().string());
    }
}

// The assignment is all that is left of the signature. A map that is there but cannot be read or
// parsed keeps the state, and the error says why, so that a later removal still takes the id
// out; a map that is gone has nothing left to take out.
TEST_F(SpikeVanishedStore, AnAccountMapItCannotEditKeepsTheStateForALaterRemoval) {
    const fs::path map = local_.path("AccountsMap.plist");
    const Bytes mapBytes = FileOps::readFile(map);
    const Bytes state = FileOps::readFile(home_.stateURL());
    const struct {
        const char* name;
        std::function<void()> spoil;
        std::string error; // "no error": the state is cleared
    } cases[] = {
        {"unreadable", [&] { fs::permissions(map, fs::perms::none, fs::perm_options::replace); },
         "io: Cannot take the test signature " + installed_.uniqueId + " out of " + map.string() +
             " (Permission denied). The saved state is kept: make the file readable, then run the removal "
             "again."},
        {"not a property list", [&] { testing::writeBytes(map, "not a property list"); },
         "plistUnexpectedFormat: AccountsMap.plist root is not a dict"},
        {"gone", [&] { fs::remove(map); }, "no error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        const std::string outcome =
            testing::runUnprivileged([&] { return spikeErrorOf([&] { service_.removeTest(false); }); });
        EXPECT_EQ(outcome, c.error);
        const bool kept = c.error != "no error";
        EXPECT_EQ(fs::exists(home_.stateURL()), kept);

        testing::writeBytes(map, mapBytes);
        fs::permissions(map, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        if (kept) {
            EXPECT_EQ(bobsSignatures(), std::vector<std::string>{installed_.uniqueId});
            EXPECT_TRUE(service_.removeTest(false).accountsUnassigned); // once the map can be edited
            EXPECT_TRUE(bobsSignatures().empty());
        }
        testing::writeBytes(home_.stateURL(), state);
    }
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
    for (const Gone way : ways) {
        SCOPED_TRACE(nameOf(way));
        leave(way);
        const auto localNow = folderBytes(local_.dir());
        const Bytes stateBefore = FileOps::readFile(home_.stateURL());
        EXPECT_EQ(spikeErrorOf([&] { service_.verify(); }),
                  "storeNotFound: the signatures folder " + icloud_.dir().string() +
                      " that the test signature was installed in no longer exists; removing the test "
                      "signature clears the saved state");
        EXPECT_EQ(FileOps::readFile(home_.stateURL()), stateBefore);
        EXPECT_EQ(folderBytes(local_.dir()), localNow);
    }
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
