/*
 * Runs one install, verify and remove cycle in each store through a parameterised test. It checks
 * every field install reports, the saved state against the in-memory one, and that removal
 * restores both folders. The other files of the target folder are hashed before the install and
 * compared both directly and through the state's othersFiles.
 */
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/format/AccountsMap.h"
#include "CorvanelleCore/format/MailSignatureFile.h"
#include "CorvanelleCore/format/SignatureIndex.h"
#include "CorvanelleCore/plist/Plist.h"
#include "CorvanelleCore/testsig/SpikeConfig.h"
#include "CorvanelleCore/testsig/SpikeService.h"
#include "CorvanelleCore/util/Iso8601.h"
#include "tests/support/store/SpikeHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using testing::folderBytes;
using testing::MailStore;
using testing::SpikeHome;

// Parameterised by the store that receives the signature; in both runs the account map checked is
// the local one.
class SpikeLifecycle : public ::testing::TestWithParam<StoreKind> {};

// Install, verify and remove in either store, with the signature assigned to an account of
// the local account map: afterwards both stores are byte for byte what they were.
TEST_P(SpikeLifecycle, LeavesEveryOtherFileAndEntryAsItWas) {
    SpikeHome home;
    const MailStore local = home.localStoreWithOthers();
    const MailStore icloud = home.icloudStoreWithOthers();
    const MailStore& target = GetParam() == StoreKind::local ? local : icloud;
    const auto localBefore = folderBytes(local.dir());
    const auto icloudBefore = folderBytes(icloud.dir());
    // The target folder's snapshot; its index fixes the expected entry list and count.
    const auto othersBefore = GetParam() == StoreKind::local ? localBefore : icloudBefore;
    const SignatureIndex indexBefore(othersBefore.at("AllSignatures.plist"));
    const std::int64_t othersCount = static_cast<std::int64_t>(indexBefore.entries().size());

    const SpikeService service = home.service();
    const StoreChoice choice = GetParam() == StoreKind::local ? StoreChoice::local : StoreChoice::icloud;
    const InstallResult installed = service.install(SpikeHome::testOptions(choice, "bob@example.org"));

    // The signature file, its entry spliced in, the assignment in the local map.
    const SpikeState& state = installed.state;
    EXPECT_EQ(state.uniqueId, SpikeHome::firstId);
    EXPECT_EQ(state.store, GetParam());
    EXPECT_EQ(state.signaturesDir, target.dir().string());
    EXPECT_FALSE(installed.reinstalled);
    EXPECT_TRUE(installed.indexSplicedByteExact);
    const SignatureEntry entry{SpikeHome::firstId, SpikeConfig::allowedName, true};
    // A byte-exact splice: the index grows by exactly the XML snippet of the new entry, so nothing
    // else in it was rewritten.
    EXPECT_EQ(installed.indexBytesAfter - installed.indexBytesBefore,
              static_cast<std::int64_t>(SignatureIndex::xmlSnippet(entry).size()));
    // No lock was requested, so no lock attempt is reported.
    EXPECT_FALSE(installed.lockAttempts);

    const Bytes fileBytes = FileOps::readFile(state.fileURL());
    EXPECT_EQ(FileOps::sha256(fileBytes), state.fileSHA256);
    EXPECT_NE(MailSignatureFile::parse(fileBytes).html.find(MailSignatureFile::marker), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat(state.fileURL().c_str(), &info), 0);
    // Only the permission bits are compared: the signature file is readable and writable by its
    // owner alone.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    const SignatureIndex indexAfter(FileOps::readFile(target.path("AllSignatures.plist")));
    auto expectedEntries = indexBefore.entries();
    expectedEntries.push_back(entry);
    EXPECT_EQ(indexAfter.entries(), expectedEntries);
    const AccountsMap map(FileOps::readFile(local.path("AccountsMap.plist")));
    EXPECT_EQ(map.signaturesForAccount("ACCOUNT-BOB"), std::vector<std::string>{SpikeHome::firstId});
    EXPECT_EQ(map.signaturesForAccount("ACCOUNT-ALICE"), std::vector<std::string>{SpikeHome::workId});

    // What the state records, and what its file keeps of it.
    EXPECT_EQ(state.accountKey, "ACCOUNT-BOB");
    EXPECT_EQ(state.accountsMapPath, local.path("AccountsMap.plist").string());
    EXPECT_EQ(state.othersEntriesCount, othersCount);
    EXPECT_EQ(state.installedAt, SpikeHome::now());
    std::map<std::string, std::string> expectedOthers;
    // othersFiles maps each other file name to its SHA-256; the index and the account map are left
    // out as the files the install may edit.
    for (const auto& [name, bytes] : othersBefore)
        if (name != "AllSignatures.plist" && name != "AccountsMap.plist")
            expectedOthers[name] = FileOps::sha256(bytes);
    EXPECT_EQ(state.othersFiles, expectedOthers);
    const auto saved = SpikeState::load(home.stateURL());
    ASSERT_TRUE(saved);
    EXPECT_EQ(formatIso8601(saved->installedAt), "2024-05-01T09:30:00Z");
    // The saved time has no fractional part, so the in-memory instant is copied in before the
    // whole state is compared.
    SpikeState savedWithFraction = *saved;
    savedWithFraction.installedAt = state.installedAt;
    EXPECT_EQ(savedWithFraction, state);

    // Nothing else was touched by the install.
    for (const auto& [name, bytes] : othersBefore) {
        if (name != "AllSignatures.plist" && name != "AccountsMap.plist") {
            EXPECT_EQ(FileOps::readFile(target.path(name)), bytes) << name;
        }
    }

    const auto [verifiedState, report] = service.verify();
    EXPECT_EQ(verifiedState, *saved);
    EXPECT_TRUE(report.ok());
    EXPECT_TRUE(report.fileExists);
    EXPECT_TRUE(report.fileHashMatches);
    EXPECT_EQ(report.fileSHA256, state.fileSHA256);
    EXPECT_EQ(report.fileLocked, false);
    EXPECT_TRUE(report.inIndex);
    // The position is zero-based: with two existing entries, the test entry is at position 2 and
    // the count is 3.
    EXPECT_EQ(report.indexPosition, othersCount);
    EXPECT_EQ(report.indexCount, othersCount + 1);
    EXPECT_EQ(report.indexSHA256, FileOps::sha256(FileOps::readFile(target.path("AllSignatures.plist"))));
    EXPECT_TRUE(report.indexModified);
    EXPECT_EQ(report.accountAssigned, true);
    EXPECT_TRUE(report.othersFilesChanged.empty());
    EXPECT_TRUE(report.icloud.empty());

    const SpikeService::RemoveResult removed = service.removeTest(false);
    EXPECT_EQ(removed.uniqueId, SpikeHome::firstId);
    EXPECT_TRUE(removed.fileRemoved);
    EXPECT_TRUE(removed.indexEntryRemoved);
    EXPECT_TRUE(removed.accountsUnassigned);
    EXPECT_FALSE(fs::exists(home.stateURL()));
    // The account map is re-serialised by each edit: it holds the same values, and every other
    // file of both folders is byte-identical.
    auto localAfter = folderBytes(local.dir());
    auto localWithoutMap = localBefore;
    EXPECT_EQ(Plist::parse(localAfter.at("AccountsMap.plist")).root,
              Plist::parse(localWithoutMap.at("AccountsMap.plist")).root);
    localAfter.erase("AccountsMap.plist");
    localWithoutMap.erase("AccountsMap.plist");
    EXPECT_EQ(localAfter, localWithoutMap);
    EXPECT_EQ(folderBytes(icloud.dir()), icloudBefore);
}

// Each instance is named after rawValue of its store kind.
INSTANTIATE_TEST_SUITE_P(Stores, SpikeLifecycle, ::testing::Values(StoreKind::local, StoreKind::icloud),
                         [](const auto& info) { return std::string(rawValue(info.param)); });

} // namespace
} // namespace corvanelle
