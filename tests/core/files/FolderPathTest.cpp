/*
 * Checks the folder path helpers. normalFolderPath gives one text per folder by dropping a
 * trailing slash, doubled slashes, and . and .. parts. sameFolder also treats a folder reached
 * through a symbolic link as the folder it points to, but never calls two missing folders the
 * same. folderGone tells whether nothing, or something other than a folder, stands at a path, as
 * seen by an unprivileged process.
 */
#include "CorvanelleCore/files/FolderPath.h"

#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"
#include "tests/support/common/Unprivileged.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;

TEST(FolderPath, OneTextPerFolder) {
    struct Case {
        const char* given;
        const char* normal;
    };
    // None of these paths exist, so the V9/.. case shows that .. is resolved in the text alone.
    const Case cases[] = {
        {"/h/Library/Mail/V10/MailData/Signatures", "/h/Library/Mail/V10/MailData/Signatures"},
        {"/h/Library/Mail/V10/MailData/Signatures/", "/h/Library/Mail/V10/MailData/Signatures"},
        {"/h//Library/Mail/V10/MailData//Signatures", "/h/Library/Mail/V10/MailData/Signatures"},
        {"/h/./Library/Mail/V10/./MailData/Signatures/.", "/h/Library/Mail/V10/MailData/Signatures"},
        {"/h/Library/Mail/V9/../V10/MailData/Signatures", "/h/Library/Mail/V10/MailData/Signatures"},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(normalFolderPath(c.given).string(), c.normal);
        EXPECT_TRUE(sameFolder(c.given, c.normal));
    }
    EXPECT_FALSE(
        sameFolder("/h/Library/Mail/V10/MailData/Signatures", "/h/Library/Mail/V9/MailData/Signatures"));
}

TEST(FolderPath, TheSameFolderThroughALinkIsTheSameFolder) {
    testing::TempDir dir;
    fs::create_directories(dir.path() / "real/Signatures");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
    fs::create_directories(dir.path() / "other/Signatures");
    EXPECT_TRUE(sameFolder(dir.path() / "link/Signatures", dir.path() / "real/Signatures"));
    EXPECT_FALSE(sameFolder(dir.path() / "other/Signatures", dir.path() / "real/Signatures"));
    // Two missing folders are never taken as the same folder.
    EXPECT_FALSE(sameFolder(dir.path() / "gone/Signatures", dir.path() / "gone2/Signatures"));
}

// Gone is what a removal may take as "nothing of ours left there"; a folder we may not look into
// is not that.
TEST(FolderPath, AFolderIsGoneWhenNothingOrSomethingElseStandsThere) {
    testing::TempDir dir;
    fs::create_directories(dir.path() / "here");
    testing::writeBytes(dir.path() / "file", "not a folder");
    fs::create_directories(dir.path() / "closed/inside");
    fs::create_directory_symlink(dir.path() / "here", dir.path() / "link");
    fs::create_directory_symlink(dir.path() / "missing", dir.path() / "dangling");
    struct Case {
        const char* path;
        bool gone;
    };
    // closed/inside cannot be looked at once closed has no permissions, and that must count as
    // there, not gone.
    const Case cases[] = {
        {"here", false},          {"missing", true}, {"file", true}, // a file where the folder was
        {"file/inside", true},                                       // a file where a folder above it was
        {"closed/inside", false}, {"link", false}, // a symbolic link to a folder is that folder
        {"dangling", true},                        // one to nothing is nothing
    };
    // Permissions are taken away only for the unprivileged run, since root would look past them,
    // and restored right after it.
    fs::permissions(dir.path() / "closed", fs::perms::none, fs::perm_options::replace);
    const std::string seen = testing::runUnprivileged([&] {
        std::string text;
        for (const Case& c : cases)
            text += std::string(c.path) + (folderGone(dir.path() / c.path) ? " gone\n" : " there\n");
        return text;
    });
    fs::permissions(dir.path() / "closed", fs::perms::owner_all, fs::perm_options::replace);
    std::string expected;
    for (const Case& c : cases)
        expected += std::string(c.path) + (c.gone ? " gone\n" : " there\n");
    EXPECT_EQ(seen, expected);
}

} // namespace
} // namespace corvanelle
