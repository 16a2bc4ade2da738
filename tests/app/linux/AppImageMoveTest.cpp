/*
 * Tests runningAppImage, which accepts an image path only when the program runs from under the
 * given mount, and followMovedApplication, which moves an autostart entry to a new path.
 */
#include "Corvanelle/linux/AppImageMove.h"

#include "Corvanelle/linux/XdgAutostartEntry.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;

TEST(AppImageMove, OnlyAProgramRunningFromItsOwnMountIsAnAppImage) {
    testing::TempDir temp;
    const fs::path image = temp.path() / "Corvanelle.AppImage";
    testing::writeBytes(image, "image");
    // The test program's resolved executable; its own folder serves as the mount it runs from.
    const fs::path exe = fs::canonical("/proc/self/exe");
    const std::string ownMount = exe.parent_path().string();
    const std::string otherMount = temp.path().string();
    const std::string gone = (temp.path() / "gone.AppImage").string();
    struct Case {
        const char* appImage;
        const char* appDir;
        bool found;
    } cases[] = {
        {image.c_str(), ownMount.c_str(), true},
        // Inherited from a parent AppImage: this program lies outside its mount.
        {image.c_str(), otherMount.c_str(), false},
        {image.c_str(), nullptr, false},
        {nullptr, ownMount.c_str(), false},
        {"", ownMount.c_str(), false},
        {gone.c_str(), ownMount.c_str(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.appImage ? c.appImage : "(unset)") + " in " +
                     (c.appDir ? c.appDir : "(unset)"));
        const auto found = runningAppImage(c.appImage, c.appDir, "/proc/self/exe");
        EXPECT_EQ(found.value_or(""), c.found ? image : fs::path());
    }
}

TEST(AppImageMove, TheAutostartEntryFollowsAMoveOnlyWhenItRanTheOldFile) {
    testing::TempDir temp;
    const fs::path entry = temp.path() / "autostart/corvanelle.desktop";
    const fs::path from = temp.path() / "Downloads/Corvanelle.AppImage";
    const fs::path to = temp.path() / "Applications/Corvanelle.AppImage";
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        // The entry is written for the old path, enabled or disabled.
        XdgAutostartEntry(entry, from).setEnabled(on);
        followMovedApplication(entry, from, to);
        // After the move the entry is enabled for the new path exactly when it was enabled for the
        // old one, and never for the old path.
        EXPECT_EQ(XdgAutostartEntry(entry, to).isEnabled(), on);
        EXPECT_FALSE(XdgAutostartEntry(entry, from).isEnabled());
    }
}

} // namespace
} // namespace corvanelle
