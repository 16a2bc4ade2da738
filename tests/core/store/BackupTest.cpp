/*
 * Tests Backup::run, which copies each given signatures store into its own folder under a backup
 * folder and writes a sha256 manifest beside that copy. Each test builds stores under a fresh
 * temporary home with MailStoreBuilder, detects them through the builder's locator, runs the
 * backup, and then checks both the returned items and the files on disk. The returned items match
 * the input in count and order. Each item carries either a destination, a file count and a
 * verified flag, or an error text.
 */
#include "CorvanelleCore/store/Backup.h"

#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/util/Sha256.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/store/MailStoreBuilder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using testing::MailStoreBuilder;
using testing::TempDir;

// Builds one expected manifest line: the hex digest of the contents, two spaces, the file name and
// a line feed. The expected manifests are made by joining these lines.
std::string line(const std::string& bytes, const std::string& name) {
    return sha256Hex(bytes) + "  " + name + "\n";
}

// Every test gets a new temporary home, a builder rooted in it, and a backup path two levels down
// that does not exist yet.
class BackupTest : public ::testing::Test {
protected:
    TempDir home;
    MailStoreBuilder mail{home.path()};
    fs::path backup = home.path() / "backups/today";
};

TEST_F(BackupTest, CopiesBothStoresWithSortedManifests) {
    auto local = mail.store(StoreKind::local, 10);
    // These three top-level files are the ones that appear in the manifest and make up the file
    // count of 3.
    local.write("a.mailsignature", "lower")
        .write("B.mailsignature", "upper")
        .write("AllSignatures.plist", "index");
    // A nested file is copied but is neither listed in the manifest nor counted.
    fs::create_directory(local.path("sub"));
    local.write("sub/inner", "not in the manifest");
    auto icloud = mail.store(StoreKind::icloud, 7);
    icloud.write("X.mailsignature", "x");

    // detectAll yields the local store first and the iCloud store second.
    const auto [localInfo, icloudInfo] = mail.locator().detectAll();
    const auto items = Backup::run({localInfo, icloudInfo}, backup);

    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind, StoreKind::local);
    EXPECT_EQ(items[0].source, local.dir().string());
    // The destination name is the kind, "V" with the version, and "-Signatures", so local version
    // 10 gives "local-V10-Signatures".
    EXPECT_EQ(items[0].destination, (backup / "local-V10-Signatures").string());
    EXPECT_EQ(items[0].fileCount, 3);
    EXPECT_TRUE(items[0].verified);
    EXPECT_EQ(items[0].error, std::nullopt);
    EXPECT_EQ(items[1].kind, StoreKind::icloud);
    EXPECT_EQ(items[1].destination, (backup / "icloud-V7-Signatures").string());
    EXPECT_EQ(items[1].fileCount, 1);
    EXPECT_TRUE(items[1].verified);

    // Manifest lines follow the byte order of the names, so the uppercase "AllSignatures.plist"
    // and "B.mailsignature" come before the lowercase "a.mailsignature".
    EXPECT_EQ(FileOps::readFile(backup / "local-V10-Signatures.sha256"),
              line("index", "AllSignatures.plist") + line("upper", "B.mailsignature") +
                  line("lower", "a.mailsignature"));
    EXPECT_EQ(FileOps::readFile(backup / "icloud-V7-Signatures.sha256"), line("x", "X.mailsignature"));
    EXPECT_EQ(FileOps::readFile(backup / "local-V10-Signatures/B.mailsignature"), "upper");
    EXPECT_EQ(FileOps::readFile(backup / "local-V10-Signatures/sub/inner"), "not in the manifest");

    // A second run into the same folder refuses every store and leaves the first backup alone.
    local.write("a.mailsignature", "changed since");
    const auto again = Backup::run({localInfo, icloudInfo}, backup);
    ASSERT_EQ(again.size(), 2u);
    for (const auto& item : again) {
        // The refusal still reports the destination it would have used and builds the error text
        // from it.
        EXPECT_EQ(item.error, *item.destination + " already exists, pick a new backup dir");
        EXPECT_EQ(item.fileCount, 0);
        EXPECT_FALSE(item.verified);
    }
    EXPECT_EQ(FileOps::readFile(backup / "local-V10-Signatures/a.mailsignature"), "lower");
    EXPECT_EQ(FileOps::readFile(backup / "local-V10-Signatures.sha256"),
              line("index", "AllSignatures.plist") + line("upper", "B.mailsignature") +
                  line("lower", "a.mailsignature"));
}

TEST_F(BackupTest, SymbolicLinksAreCopiedAsLinks) {
    const fs::path outside = home.path() / "secret.txt";
    std::ofstream(outside) << "outside the store";
    auto local = mail.store(StoreKind::local, 10);
    local.write("A.mailsignature", "a");
    // A relative target such as "A.mailsignature" must come back exactly as written, not resolved
    // against the store.
    fs::create_symlink("A.mailsignature", local.path("relative.mailsignature"));
    fs::create_symlink(outside, local.path("absolute"));
    fs::create_symlink("gone", local.path("dangling"));
    // Linking a folder that contains the backup itself would recurse if the link were followed.
    fs::create_directory_symlink(home.path(), local.path("home"));

    const auto items = Backup::run({mail.locator().detect(StoreKind::local)}, backup);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].error, std::nullopt);
    EXPECT_TRUE(items[0].verified);
    const fs::path copy = backup / "local-V10-Signatures";
    EXPECT_EQ(fs::read_symlink(copy / "relative.mailsignature"), "A.mailsignature");
    EXPECT_EQ(fs::read_symlink(copy / "absolute"), outside);
    EXPECT_EQ(fs::read_symlink(copy / "dangling"), "gone");
    EXPECT_EQ(fs::read_symlink(copy / "home"), home.path())
        << "a linked folder is not copied into the backup";
}

TEST_F(BackupTest, StoresThatCannotBeBackedUp) {
    auto icloud = mail.store(StoreKind::icloud, 7);
    icloud.write("X.mailsignature", "x");
    // A hand-built StoreInfo marked noPermission is reported from its access field alone, with no
    // destination.
    StoreInfo denied;
    denied.kind = StoreKind::local;
    denied.root = mail.root(StoreKind::local);
    denied.access = StoreAccess::noPermission;
    // No local store was built, so detection reports it as missing.
    const StoreInfo missing = mail.locator().detect(StoreKind::local);
    const StoreInfo icloudInfo = mail.locator().detect(StoreKind::icloud);

    // The iCloud store is passed twice. The first copy succeeds, and the duplicate then finds its
    // destination taken, so it fails instead of overwriting.
    const auto items = Backup::run({denied, missing, icloudInfo, icloudInfo}, backup);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].source, mail.root(StoreKind::local).string());
    EXPECT_EQ(items[0].destination, std::nullopt);
    EXPECT_EQ(items[0].error, "no permission (Full Disk Access missing)");
    EXPECT_EQ(items[1].error, "store missing");
    EXPECT_EQ(items[2].error, std::nullopt);
    EXPECT_TRUE(items[2].verified);
    EXPECT_EQ(items[3].error,
              (backup / "icloud-V7-Signatures").string() + " already exists, pick a new backup dir");
}

TEST_F(BackupTest, EmptyListAndUnusableBackupFolder) {
    // Even with no stores, the backup folder and its missing parents are created.
    EXPECT_TRUE(Backup::run({}, backup).empty());
    EXPECT_TRUE(fs::is_directory(backup));

    const fs::path file = home.path() / "file";
    std::ofstream(file) << "x";
    // Both a path below a regular file and a regular file itself throw PlatformError before any
    // store is looked at.
    EXPECT_THROW(Backup::run({}, file / "below"), PlatformError);
    EXPECT_THROW(Backup::run({}, file), PlatformError);
}

TEST_F(BackupTest, EmptySignaturesFolderHasAOneLineManifest) {
    auto local = mail.store(StoreKind::local, 3);
    StoreInfo info = mail.locator().detect(StoreKind::local);
    // With the version cleared, the destination falls back to "V0".
    info.version.reset();
    const auto items = Backup::run({info}, backup);
    EXPECT_EQ(items[0].destination, (backup / "local-V0-Signatures").string());
    EXPECT_EQ(items[0].fileCount, 0);
    EXPECT_TRUE(items[0].verified);
    // An empty folder still gets a manifest, and it consists of a single line feed.
    EXPECT_EQ(FileOps::readFile(backup / "local-V0-Signatures.sha256"), "\n");
}

} // namespace
} // namespace corvanelle
