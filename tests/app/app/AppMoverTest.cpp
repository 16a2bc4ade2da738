/*
 * Tests moveIfNeeded, which offers to move a running AppImage into the Applications folder of a
 * temporary home. Each case builds a MoverHome and lays out files with its arrange function.
 * launch then runs one move in an unprivileged child and returns one line of flags saying which
 * callbacks fired. The parent checks the destination's bytes, the trash, the old file and any
 * leftovers in the folder. Every launch in one test reads and writes the same settings.ini under
 * the real home, so a decline recorded by one launch is seen by the next.
 */
#include "Corvanelle/app/AppMover.h"

#include "Corvanelle/linux/AppImageMove.h"
#include "tests/support/common/ScopedEnv.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"
#include "tests/support/common/Unprivileged.h"

#include <QSettings>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;

// A temporary home reached through a symbolic link ("home" -> "real-home"), with the running
// AppImage in its Downloads folder unless a case puts it elsewhere.
struct MoverHome {
    // Members are initialised in declaration order, so temp exists before real and home are
    // derived from its path.
    testing::TempDir temp;
    fs::path real = temp.path() / "real-home";
    fs::path home = temp.path() / "home";
    // HOME names the link, not the real folder, so the code under test sees paths spelled through
    // "home" while some cases spell them through "real"; AlreadyThereThroughTheRealHome depends on
    // the two spellings being taken as one file.
    testing::ScopedEnv homeVariable{"HOME", home.c_str()};
    // The data home is given as nullptr; trashed() then reads the trash from .local/share/Trash
    // under the home.
    testing::ScopedEnv dataVariable{"XDG_DATA_HOME", nullptr};

    MoverHome() {
        fs::create_directories(real / "Downloads");
        fs::create_directory_symlink(real, home);
        // The unprivileged child can create files in the home only because the folder is opened to
        // everyone.
        fs::permissions(real, fs::perms::all);
    }
    fs::path applications() const { return home / "Applications"; }
    fs::path destination() const { return applications() / "Corvanelle.AppImage"; }
    // Parent folders are created first; owner_all leaves the file executable, as a launched
    // AppImage would be.
    void place(const fs::path& file, const std::string& bytes) const {
        fs::create_directories(file.parent_path());
        testing::writeBytes(file, bytes);
        fs::permissions(file, fs::perms::owner_all);
    }
    // The names in the home's trash.
    std::vector<std::string> trashed() const {
        std::vector<std::string> names;
        std::error_code error;
        // The error_code overload turns a missing trash folder into an empty list instead of an
        // exception.
        for (const auto& entry : fs::directory_iterator(real / ".local/share/Trash/files", error))
            names.push_back(entry.path().filename());
        // Sorted so a case can list its expected names in a fixed order.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A missing file fails to open and yields an empty string, which is what "" means in
// atDestination.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct MoverCase {
    const char* name;
    // Lays out the home; returns the setup's bundle.
    std::function<std::optional<fs::path>(const MoverHome&)> arrange;
    // What askToMove returns, if it is called at all.
    bool answer;
    // What happened, as the child reports it.
    const char* outcome;
    // Where the application's bytes are afterwards ("" = absent).
    const char* atDestination;
    // Sorted names; OneLaunch also reads the first one to decide whether the running file should
    // still exist.
    std::vector<std::string> trashed;
    // ctest lists the case by its name, not by its bytes.
    friend void PrintTo(const MoverCase& c, std::ostream* out) { *out << c.name; }
};

// One launch's move in a child that file permissions bind (also as root): "asked=<0|1>
// failed=<0|1> moved=<0|1> followed=<0|1> declined=<0|1>".
std::string launch(const MoverHome& home, const std::optional<fs::path>& bundle, bool answer) {
    // Everything in the lambda runs in the child; only the returned string comes back to the test.
    return testing::runUnprivileged([&] {
        QSettings settings(QString::fromStdString((home.real / "settings.ini").string()),
                           QSettings::IniFormat);
        bool asked = false, failed = false, followed = false;
        AppMoverSetup setup;
        setup.bundle = bundle;
        setup.applicationsFolder = home.applications();
        // The comma expression records that the question was asked and then returns the case's
        // answer.
        setup.askToMove = [&] { return asked = true, answer; };
        setup.showFailure = [&] { failed = true; };
        setup.moved = [&](const fs::path& from, const fs::path& to) {
            // followed is true only when the callback gets the bundle and the destination while
            // the old file still exists, so moved must be called before the old file goes to the
            // trash.
            followed = from == *bundle && to == home.destination() && fs::exists(from);
        };
        // moved=1 only when the returned path equals the destination; the AlreadyThere cases
        // expect 0, so the destination is not returned when nothing moves.
        const auto moved = moveIfNeeded(setup, settings);
        std::ostringstream out;
        out << "asked=" << asked << " failed=" << failed << " moved=" << (moved == home.destination())
            << " followed=" << followed << " declined=" << settings.value("moveDeclined", false).toBool();
        return out.str();
    });
}

// The file is written through the real home but named through the linked home, so the bundle's
// spelling differs from the one used to create it.
std::optional<fs::path> downloaded(const MoverHome& home) {
    home.place(home.real / "Downloads/Corvanelle-1.AppImage", "new");
    return home.home / "Downloads/Corvanelle-1.AppImage";
}

// In Declined the refusal is stored and nothing reaches the destination; in Moved the downloaded
// file ends up in the trash once its bytes are at the destination.
const MoverCase moverCases[] = {
    {"Declined", downloaded, false, "asked=1 failed=0 moved=0 followed=0 declined=1", "", {}},
    {"Moved",
     downloaded,
     true,
     "asked=1 failed=0 moved=1 followed=1 declined=0",
     "new",
     {"Corvanelle-1.AppImage"}},
    {"MovedOverAnOlderCopy",
     [](const MoverHome& home) {
         // An older copy with different bytes sits at the destination; after the move it is
         // trashed too, so both names appear in the trash.
         home.place(home.destination(), "old");
         return downloaded(home);
     },
     true,
     "asked=1 failed=0 moved=1 followed=1 declined=0",
     "new",
     {"Corvanelle-1.AppImage", "Corvanelle.AppImage"}},
    {"AlreadyThere",
     [](const MoverHome& home) -> std::optional<fs::path> {
         // The bundle already is the destination, so the user is never asked.
         home.place(home.destination(), "new");
         return home.destination();
     },
     true,
     "asked=0 failed=0 moved=0 followed=0 declined=0",
     "new",
     {}},
    {"AlreadyThereThroughTheRealHome",
     [](const MoverHome& home) -> std::optional<fs::path> {
         // The same file named through the real home still counts as already in place.
         home.place(home.destination(), "new");
         return home.real / "Applications/Corvanelle.AppImage";
     },
     true,
     "asked=0 failed=0 moved=0 followed=0 declined=0",
     "new",
     {}},
    {"DestinationIsTheRunningFileThroughASymlink",
     [](const MoverHome& home) {
         const auto bundle = downloaded(home);
         fs::create_directories(home.applications());
         // The destination is a link to the running file: the user is asked, but nothing is moved,
         // trashed or reported as failed.
         fs::create_symlink(*bundle, home.destination());
         return bundle;
     },
     true,
     "asked=1 failed=0 moved=0 followed=0 declined=0",
     "new",
     {}},
    {"InheritedAppImageVariable",
     [](const MoverHome& home) {
         // runningAppImage gets the bundle as the image, a fresh folder as its mount and this
         // program's own executable; the executable lies outside that mount, so no bundle is
         // returned and nothing is offered.
         const auto bundle = downloaded(home);
         fs::create_directories(home.real / "mount/usr/bin");
         // A parent AppImage's variables; this program does not run from its mount.
         return runningAppImage(bundle->c_str(), (home.real / "mount").c_str(), "/proc/self/exe");
     },
     true,
     "asked=0 failed=0 moved=0 followed=0 declined=0",
     "",
     {}},
    {"DestinationNotWritable",
     [](const MoverHome& home) {
         fs::create_directories(home.applications());
         // The folder can be read and entered but not written, so the move fails after the user
         // agrees; the failure is shown and no decline is recorded.
         fs::permissions(home.applications(), fs::perms::owner_read | fs::perms::owner_exec);
         return downloaded(home);
     },
     true,
     "asked=1 failed=1 moved=0 followed=0 declined=0",
     "",
     {}},
    {"NotAnAppImage",
     [](const MoverHome&) { return std::optional<fs::path>(); },
     true,
     "asked=0 failed=0 moved=0 followed=0 declined=0",
     "",
     {}},
};

class AppMoverTable : public ::testing::TestWithParam<MoverCase> {};

TEST_P(AppMoverTable, OneLaunch) {
    const MoverCase& c = GetParam();
    MoverHome home;
    // arrange runs in the parent, before the child starts.
    const auto bundle = c.arrange(home);
    EXPECT_EQ(launch(home, bundle, c.answer), c.outcome);
    EXPECT_EQ(bytesOf(home.destination()), c.atDestination);
    EXPECT_EQ(home.trashed(), c.trashed);
    // The running file stays unless it was moved; no temporary file is left behind.
    if (bundle) {
        // For example, in MovedOverAnOlderCopy the first sorted name is "Corvanelle-1.AppImage",
        // since '-' sorts before '.'; it matches the bundle's name, so the bundle must be gone.
        EXPECT_EQ(fs::exists(*bundle), c.trashed.empty() || c.trashed[0] != bundle->filename());
    }
    std::error_code error;
    // Any other name in the folder, such as a leftover temporary file, fails; a missing folder
    // passes.
    for (const auto& entry : fs::directory_iterator(home.applications(), error))
        EXPECT_EQ(entry.path().filename(), "Corvanelle.AppImage");
    // A moved copy stays executable.
    if (fs::exists(home.destination()) && !c.trashed.empty()) {
        EXPECT_NE(fs::status(home.destination()).permissions() & fs::perms::owner_exec, fs::perms::none);
    }
}

// Each test is named after its case rather than its index.
INSTANTIATE_TEST_SUITE_P(AppMover, AppMoverTable, ::testing::ValuesIn(moverCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AppMover, DeclinedOnceIsNeverAskedAgain) {
    MoverHome home;
    const auto bundle = downloaded(home);
    EXPECT_EQ(launch(home, bundle, false), "asked=1 failed=0 moved=0 followed=0 declined=1");
    // The second launch would agree, but the stored decline stops the question from being asked at
    // all.
    EXPECT_EQ(launch(home, bundle, true), "asked=0 failed=0 moved=0 followed=0 declined=1");
}

TEST(AppMover, AFailedMoveIsOfferedAgainAtTheNextLaunch) {
    MoverHome home;
    const auto bundle = downloaded(home);
    fs::create_directories(home.applications());
    fs::permissions(home.applications(), fs::perms::owner_read | fs::perms::owner_exec);
    // A failed move records no decline, so restoring write access lets the next launch ask again
    // and succeed.
    EXPECT_EQ(launch(home, bundle, true), "asked=1 failed=1 moved=0 followed=0 declined=0");
    fs::permissions(home.applications(), fs::perms::owner_all);
    EXPECT_EQ(launch(home, bundle, true), "asked=1 failed=0 moved=1 followed=1 declined=0");
}

// A link planted under the temporary name a move would have used (the folder's own name and
// the process id) is neither written through nor moved into place and started.
TEST(AppMover, APlantedSymlinkNeverReceivesTheMovedApp) {
    MoverHome home;
    const auto bundle = downloaded(home);
    // A file outside Applications that a write through the planted link would overwrite.
    const fs::path victim = home.real / ".bashrc";
    home.place(victim, "mine");
    fs::create_directories(home.applications());
    const std::string outcome = testing::runUnprivileged([&] {
        fs::path planted = home.destination();
        // The link is made inside the child, so getpid() gives the same id the move in that
        // process builds its temporary name from.
        planted += ".part-" + std::to_string(::getpid());
        fs::create_symlink(victim, planted);
        QSettings settings(QString::fromStdString((home.real / "settings.ini").string()),
                           QSettings::IniFormat);
        AppMoverSetup setup;
        setup.bundle = bundle;
        setup.applicationsFolder = home.applications();
        setup.askToMove = [] { return true; };
        setup.showFailure = [] {};
        return std::string(moveIfNeeded(setup, settings) == home.destination() ? "moved" : "not moved");
    });
    // The planted link does not stop the move, and it receives none of the bytes.
    EXPECT_EQ(outcome, "moved");
    EXPECT_EQ(bytesOf(victim), "mine");
    // symlink_status checks the destination itself, so a link left in its place would fail here.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(home.destination())));
    EXPECT_EQ(bytesOf(home.destination()), "new");
    EXPECT_NE(fs::status(home.destination()).permissions() & fs::perms::owner_exec, fs::perms::none);
}

} // namespace
} // namespace corvanelle
