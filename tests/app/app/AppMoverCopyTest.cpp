/*
 * Tests AppMoverCopy, which writes a copy of a source file under a fresh temporary name beside the
 * destination and then moves it there with putInPlace. Folder sets up a temporary folder holding
 * the source, a destination path and a victim file, and names() lists what is left in it. The
 * tests check that bytes and mode carry over, that a copy never put in place is gone once it ends,
 * that a swapped temporary is refused and left alone, and that a missing or unreadable source
 * writes nothing.
 */
#include "Corvanelle/app/AppMoverCopy.h"

#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Folder {
    testing::TempDir temp;
    fs::path source = temp.path() / "Downloads.AppImage";
    fs::path destination = temp.path() / "Corvanelle.AppImage";
    // What the swap tests put in the temporary's place; its bytes must still read "mine"
    // afterwards.
    fs::path victim = temp.path() / "victim";

    Folder() {
        testing::writeBytes(source, "new");
        // Sets a mode of its own on the source so the mode check compares a deliberate mode, not
        // the default one.
        fs::permissions(source, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        testing::writeBytes(victim, "mine");
    }
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(temp.path()))
            all.push_back(entry.path().filename());
        // Sorted because directory_iterator gives no fixed order.
        std::sort(all.begin(), all.end());
        return all;
    }
};

TEST(AppMoverCopy, TheCopyGoesInPlaceWithItsBytesAndModeUnderAFreshNameEachTime) {
    Folder folder;
    fs::path first;
    {
        AppMoverCopy copy(folder.source, folder.destination);
        ASSERT_TRUE(copy.written());
        first = copy.path();
        EXPECT_EQ(first.parent_path(), folder.destination.parent_path());
        EXPECT_TRUE(first.filename().string().starts_with("Corvanelle.AppImage.part-"));
        // Never put in place: when the scope ends it must vanish, as the names() check below
        // shows.
        AppMoverCopy second(folder.source, folder.destination);
        EXPECT_NE(second.path(), first);
        EXPECT_TRUE(copy.putInPlace(folder.destination));
    }
    EXPECT_EQ(bytesOf(folder.destination), "new");
    EXPECT_EQ(fs::status(folder.destination).permissions(), fs::status(folder.source).permissions());
    // The copy that was not put in place is gone.
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"Corvanelle.AppImage", "Downloads.AppImage", "victim"}));
}

// Whatever takes the temporary's name after it was written is never renamed into place, and
// never removed: only the file written goes in.
TEST(AppMoverCopy, ASwappedTemporaryIsNeverPutInPlace) {
    // Each row removes the written temporary and puts the victim in its place under the same name:
    // as a symlink, as a separate copy, or as a hard link sharing its inode.
    const struct {
        const char* name;
        void (*swap)(const fs::path& temporary, const fs::path& victim);
    } swaps[] = {
        {"symlink", [](const fs::path& t, const fs::path& v) { fs::remove(t), fs::create_symlink(v, t); }},
        {"other file", [](const fs::path& t, const fs::path& v) { fs::remove(t), fs::copy_file(v, t); }},
        {"hard link",
         [](const fs::path& t, const fs::path& v) { fs::remove(t), fs::create_hard_link(v, t); }},
    };
    for (const auto& row : swaps) {
        SCOPED_TRACE(row.name);
        Folder folder;
        fs::path temporary;
        {
            AppMoverCopy copy(folder.source, folder.destination);
            ASSERT_TRUE(copy.written());
            temporary = copy.path();
            row.swap(temporary, folder.victim);
            EXPECT_FALSE(copy.putInPlace(folder.destination));
        }
        // symlink_status, so a symlink left at the destination also counts as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder.destination)));
        EXPECT_EQ(bytesOf(folder.victim), "mine");
        EXPECT_TRUE(fs::exists(fs::symlink_status(temporary))) << "not ours to remove";
    }
}

TEST(AppMoverCopy, AnUnreadableOrMissingSourceWritesNothing) {
    Folder folder;
    // A path that does not exist, and the folder itself, which is a directory and not a readable
    // file.
    for (const fs::path& source : {folder.temp.path() / "missing", folder.temp.path()}) {
        SCOPED_TRACE(source);
        AppMoverCopy copy(source, folder.destination);
        EXPECT_FALSE(copy.written());
        EXPECT_FALSE(copy.putInPlace(folder.destination));
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Downloads.AppImage", "victim"}));
}

} // namespace
} // namespace corvanelle
