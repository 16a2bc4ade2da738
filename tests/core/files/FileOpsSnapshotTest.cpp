/*
 * Checks FileOps' folder snapshot, file reading and SHA-256 helpers against real files in a
 * temporary folder. A snapshot maps each regular file directly in the folder to the lowercase hex
 * digest of its bytes, including symbolic links to files, and leaves out an exclusion list. It can
 * also take known digests in place of reading listed files. The tests build folders with FIFOs,
 * links, subfolders and hundreds of files, and compare whole maps. errorCode turns a thrown
 * PlatformError into its errno value, so failures are checked by code rather than by message.
 */
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "tests/support/common/OpenGate.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Expected digests of empty content and of "abc", as the LowerCaseHex test confirms through
// FileOps::sha256; the other tests compare snapshot values against these two.
const std::string emptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string abcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Runs action and returns the code of a PlatformError it throws, or 0 when it returns normally;
// any other exception type is not caught and propagates to fail the test.
int errorCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const PlatformError& error) {
        return error.code();
    }
    return 0;
}

TEST(FileOpsSnapshot, RegularFilesOnlyHiddenIncludedExcludedAndSubfoldersLeftOut) {
    TempDir dir;
    const auto& folder = dir.path();
    testing::writeBytes(folder / "A.mailsignature", "abc");
    testing::writeBytes(folder / ".hidden", "");
    testing::writeBytes(folder / "AllSignatures.plist", "index");
    fs::create_directory(folder / "sub");
    testing::writeBytes(folder / "sub" / "deep.mailsignature", "not looked at");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0); // must not hang the snapshot
    fs::create_symlink(folder / "A.mailsignature", folder / "link-to-file");
    fs::create_symlink(folder / "sub", folder / "link-to-folder");
    fs::create_symlink(folder / "gone", folder / "dangling");

    // AllSignatures.plist is excluded by name. Of the other seven entries only .hidden,
    // A.mailsignature and link-to-file are regular files or links to one; the FIFO, the subfolder,
    // the link to it and the dangling link are expected to be absent.
    const auto shot = FileOps::snapshot(folder, {"AllSignatures.plist"});

    const std::map<std::string, std::string> expected{
        {".hidden", emptyDigest}, {"A.mailsignature", abcDigest}, {"link-to-file", abcDigest}};
    EXPECT_EQ(shot, expected);
}

// A folder large enough to be hashed on several threads: every file, every byte, each digest
// under its own name, and a change to any one file shows.
TEST(FileOpsSnapshot, ALargeFolderGivesEveryFilesOwnDigest) {
    TempDir dir;
    std::map<std::string, std::string> expected;
    for (int n = 0; n < 400; ++n) {
        const std::string name = "S" + std::to_string(n) + ".mailsignature";
        // File n holds n*37 copies of one letter, so S0 is empty and S399 holds 14763 bytes; no
        // two files have the same size, so a digest filed under the wrong name would show.
        const std::string bytes(static_cast<std::size_t>(n * 37), static_cast<char>('a' + n % 26));
        testing::writeBytes(dir.path() / name, bytes);
        expected[name] = FileOps::sha256(bytes);
    }
    fs::create_symlink(dir.path() / "S7.mailsignature", dir.path() / "link");
    // A link to a file is hashed through to its target, so it carries S7's digest; the dangling
    // link made next is expected to have no entry.
    expected["link"] = expected["S7.mailsignature"];
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");

    const auto shot = FileOps::snapshot(dir.path(), {"S0.mailsignature"});
    // S0 is excluded in the call, so it is dropped from the expectation too.
    expected.erase("S0.mailsignature");
    EXPECT_EQ(shot, expected);

    testing::writeBytes(dir.path() / "S399.mailsignature", "changed at the very end");
    // Rewriting only S399 must be enough to make a fresh snapshot differ from the earlier one.
    EXPECT_NE(FileOps::snapshot(dir.path(), {"S0.mailsignature"}), shot);
}

// A digest read moments before stands for its file as it was then; only listed files count.
TEST(FileOpsSnapshot, KnownDigestsStandForListedFilesOnly) {
    TempDir dir;
    testing::writeBytes(dir.path() / "a", "now");
    testing::writeBytes(dir.path() / "b", "abc");
    // known gives a digest for a, which is used instead of a's current bytes, and for gone, which
    // has no file and so adds no entry; b is absent from known and is hashed from disk.
    const std::map<std::string, std::string> known{{"a", "digest of a as it was read"}, {"gone", "x"}};
    const std::map<std::string, std::string> expected{{"a", "digest of a as it was read"}, {"b", abcDigest}};
    EXPECT_EQ(FileOps::snapshot(dir.path(), {}, known), expected);
}

// Another program renames or removes a file between our listing and our reading of it (here:
// while the first file is being opened). The snapshot is taken as if the listing had come a
// moment later; nothing fails.
TEST(FileOpsSnapshot, AFileGoneBetweenListingAndReadingIsLeftOut) {
    if (!testing::OpenGate::available())
        GTEST_SKIP() << "holding up opens needs fanotify's permission events (root)";
    struct Case {
        const char* what;
        const char* removed;
        std::map<std::string, std::string> expected;
    };
    // The gate fires on the first open of a and removes one entry. b is a regular file, c is a
    // link to t, and t is c's target, so removing t leaves c dangling and both t and c drop out.
    const Case cases[] = {
        {"a file", "b", {{"a", abcDigest}, {"c", emptyDigest}, {"t", emptyDigest}}},
        {"a link", "c", {{"a", abcDigest}, {"b", abcDigest}, {"t", emptyDigest}}},
        {"a link's target", "t", {{"a", abcDigest}, {"b", abcDigest}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        testing::writeBytes(dir.path() / "a", "abc");
        testing::writeBytes(dir.path() / "b", "abc");
        testing::writeBytes(dir.path() / "t", "");
        fs::create_symlink("t", dir.path() / "c");
        // The callback runs while a is being opened, so the removal happens after the folder was
        // listed but before the other entries are read.
        const testing::OpenGate gate(dir.path() / "a", [&] { fs::remove(dir.path() / c.removed); });
        EXPECT_EQ(FileOps::snapshot(dir.path(), {}), c.expected);
        // a is opened exactly once, so it was not read again after the removal.
        EXPECT_EQ(gate.opens(), 1);
    }
}

TEST(FileOpsSnapshot, ChangesShowAsDifferentSnapshots) {
    TempDir dir;
    testing::writeBytes(dir.path() / "a", "1");
    const auto before = FileOps::snapshot(dir.path(), {});
    // Two snapshots of an unchanged folder are equal, and a one-byte rewrite makes the next one
    // differ.
    EXPECT_EQ(FileOps::snapshot(dir.path(), {}), before);
    testing::writeBytes(dir.path() / "a", "2");
    EXPECT_NE(FileOps::snapshot(dir.path(), {}), before);
}

TEST(FileOpsSnapshot, FolderThatCannotBeListedThrows) {
    TempDir dir;
    testing::writeBytes(dir.path() / "file", "x");
    // A missing path gives ENOENT and a regular file gives ENOTDIR, both thrown as PlatformError.
    EXPECT_EQ(errorCode([&] { FileOps::snapshot(dir.path() / "missing", {}); }), ENOENT);
    EXPECT_EQ(errorCode([&] { FileOps::snapshot(dir.path() / "file", {}); }), ENOTDIR);
}

TEST(FileOpsRead, ReadsRegularFilesAndRefusesTheRestWithoutWaiting) {
    TempDir dir;
    std::string big(200000, 'x');
    // A zero byte deep inside a 200000-byte file checks that the whole content comes back, past
    // the embedded NUL.
    big[123456] = '\0';
    testing::writeBytes(dir.path() / "big", big);
    EXPECT_EQ(FileOps::readFile(dir.path() / "big"), big);
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);

    // A FIFO is refused with EINVAL instead of being opened and waited on, a folder gives EISDIR,
    // and a missing file gives ENOENT from both readFile and sha256Of.
    EXPECT_EQ(errorCode([&] { FileOps::readFile(dir.path() / "fifo"); }), EINVAL);
    EXPECT_EQ(errorCode([&] { FileOps::readFile(dir.path()); }), EISDIR);
    EXPECT_EQ(errorCode([&] { FileOps::readFile(dir.path() / "missing"); }), ENOENT);
    EXPECT_EQ(errorCode([&] { FileOps::sha256Of(dir.path() / "missing"); }), ENOENT);
}

TEST(FileOpsSha256, LowerCaseHex) {
    EXPECT_EQ(FileOps::sha256(""), emptyDigest);
    EXPECT_EQ(FileOps::sha256("abc"), abcDigest);
    TempDir dir;
    testing::writeBytes(dir.path() / "f", "abc");
    EXPECT_EQ(FileOps::sha256Of(dir.path() / "f"), abcDigest);

    // hexStrings gives one two-character lowercase string per byte of the 32-byte digest; pair 5
    // being "01" shows the leading zero of a byte below 0x10 is kept.
    const auto pairs = FileOps::hexStrings(sha256Digest("abc"));
    ASSERT_EQ(pairs.size(), 32u);
    EXPECT_EQ(pairs.front(), "ba");
    EXPECT_EQ(pairs[4], "8f");
    EXPECT_EQ(pairs[5], "01");
    std::string joined;
    for (const auto& pair : pairs)
        joined += pair;
    EXPECT_EQ(joined, abcDigest);
}

} // namespace
} // namespace corvanelle
