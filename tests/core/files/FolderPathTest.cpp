#include "CorvanelleCore/files/FolderPath.h"

#include "tests/support/common/TempDir.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;

TEST(FolderPath, OneTextPerFolder) {
    struct Case {
        const char* given;
        const char* normal;
    };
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
    EXPECT_FALSE(sameFolder(dir.path() / "gone/Signatures", dir.path() / "gone2/Signatures"));
}

} // namespace
} // namespace corvanelle
