/*
 * Tests XdgAutostartEntry, which writes, reads and switches off a desktop-entry file that starts
 * this program at login. Every written file must pass desktop-file-validate and be read back the
 * same way by GLib. GLib's launcher must then start the program under exactly its own path, even
 * when that path holds quotes, blanks, dollars or non-ASCII. A small shell script records the path
 * it was started as. Further tests cover when an existing entry counts as on, the renewal of an
 * older entry's Exec line, refusal of paths an entry cannot hold, and where the entry file and the
 * running executable come from.
 */
#include "Corvanelle/linux/XdgAutostartEntry.h"

#include "Corvanelle/linux/DesktopEntry.h"
#include "Corvanelle/linux/DesktopExec.h"
#include "Corvanelle/platform/LaunchEntry.h"
#include "CorvanelleCore/files/FileOps.h"
#include "tests/support/common/ScopedEnv.h"
#include "tests/support/common/Subreaper.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::Subreaper;
using testing::TempDir;

// main names the group that the keys are read from in the parsed entry.
constexpr std::string_view main = DesktopEntry::mainGroup;

// desktop-file-validate's verdict: its exit status and what it printed.
std::pair<int, std::string> validate(const fs::path& file) {
    // Redirecting stderr into the pipe makes the validator's complaints part of the output shown
    // on failure.
    const std::string command = "desktop-file-validate '" + file.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {-1, "cannot run desktop-file-validate"};
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = ::pclose(pipe);
    // A run ended by a signal counts as -1; 127 is the shell's status for a command it could not
    // find.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 127)
        output += "desktop-file-validate is missing: run scripts/install-deps";
    return {code, output};
}

// A program at `path` that writes the path it was started as into `marker`, whole (written
// beside it and renamed, so that the marker never exists half-written).
void writeRecorder(const fs::path& path, const fs::path& marker) {
    fs::create_directories(path.parent_path());
    // $0 is the path the shell was started as, so the marker records exactly the path taken from
    // the entry's Exec line.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s' \"$0\" > '" << marker.string() << ".part' && mv '"
                        << marker.string() << ".part' '" << marker.string() << "'\n";
    // owner_all lets the owner execute the script.
    fs::permissions(path, fs::perms::owner_all);
}

// Has GLib's desktop-entry launcher start the entry and returns the path the program saw as
// its own, or the empty text when it did not run within a few seconds.
std::string launchedByGlib(const fs::path& entryFile, const fs::path& marker) {
    // GLib parses the entry on its own, so any quoting XdgAutostartEntry gets wrong shows up as a
    // failed load or as a wrong path.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entryFile.c_str());
    if (!info)
        return "";
    GError* error = nullptr;
    // error is set only when the launch fails, so it is read and freed only in that branch.
    const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    g_object_unref(info);
    if (!launched) {
        ADD_FAILURE() << "GLib could not launch the entry: " << error->message;
        g_error_free(error);
        return "";
    }
    // Polls up to 200 times at 25 ms each, about five seconds, for the marker to appear.
    for (int i = 0; i < 200 && !fs::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::ifstream in(marker);
    // A marker that never appeared cannot be opened and yields the empty text.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(XdgAutostartEntry, OnAndOffForAwkwardPathsReadBackByOtherParsers) {
    Subreaper reaper; // for the programs GLib starts
    // Together these paths hold quotes, a backslash, a backtick, $, #, ;, &, <, >, parentheses, ~,
    // * and ?, and one a non-ASCII name, for both the shell and the Exec quoting rules.
    const std::string awkward[] = {
        "Corvanelle App/bin/corvanelle",
        "it's \"quoted\"/run me",
        "dollar $HOME and `tick`/back\\slash",
        "#hash;semi & <more> (here) ~ * ?/ünï",
    };
    for (const std::string& relative : awkward) {
        SCOPED_TRACE(relative);
        TempDir temp;
        const fs::path executable = temp.path() / relative;
        const fs::path marker = temp.path() / "started-as";
        writeRecorder(executable, marker);
        const fs::path file = temp.path() / "config/autostart/corvanelle.desktop";
        XdgAutostartEntry item(file, executable);
        EXPECT_FALSE(item.isEnabled()) << "no file yet";

        // Switching on, off and on again checks that a rewrite of an existing file stays valid,
        // not only the first write.
        for (const bool on : {true, false, true}) {
            item.setEnabled(on);
            EXPECT_EQ(item.isEnabled(), on);
            const auto [code, output] = validate(file);
            EXPECT_EQ(code, 0) << output;

            GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
            ASSERT_NE(info, nullptr);
            // Switching off keeps the file but marks it hidden, as GLib reads it.
            EXPECT_EQ(g_desktop_app_info_get_is_hidden(info), !on);
            g_object_unref(info);
        }
        // The last state is on, so GLib can launch the entry, and the program must see exactly its
        // own path.
        EXPECT_EQ(launchedByGlib(file, marker), executable.string());
        // The entry file must be mode 0644 and a folder the entry creates mode 0700.
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read);
        EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all)
            << "a folder we create is the user's alone";
    }
}

TEST(XdgAutostartEntry, CountsAsOnOnlyForAVisibleEntryThatRunsThisProgram) {
    TempDir temp;
    const fs::path executable = temp.path() / "bin/corvanelle";
    writeRecorder(executable, temp.path() / "unused");
    // An Exec naming this link still counts as on, so the Exec path is matched to the program
    // through symbolic links.
    fs::create_symlink(executable, temp.path() / "link-to-corvanelle");
    const fs::path file = temp.path() / "corvanelle.desktop";
    XdgAutostartEntry item(file, executable);

    struct Case {
        std::string extra;
        std::string exec;
        bool on;
    };
    const std::string quotedSelf = "\"" + executable.string() + "\"";
    // Extra arguments after the program still count as on. Hidden=true or
    // X-GNOME-Autostart-enabled=false switch the entry off. Another program, an unclosed quote, or
    // a second Exec key mean it does not count as on.
    const Case cases[] = {
        {"", quotedSelf, true},
        {"", quotedSelf + " --background %u", true},
        {"", (temp.path() / "link-to-corvanelle").string(), true},
        {"Hidden=true\n", quotedSelf, false},
        {"Hidden=false\n", quotedSelf, true},
        {"X-GNOME-Autostart-enabled=false\n", quotedSelf, false},
        {"", "/usr/bin/other-program", false},
        {"", "\"" + executable.string(), false},
        {"Exec=twice\n", quotedSelf, false},
    };
    for (const Case& c : cases) {
        testing::writeBytes(file, "[Desktop Entry]\nType=Application\nName=Corvanelle\n" + c.extra +
                                      "Exec=" + c.exec + "\n");
        EXPECT_EQ(item.isEnabled(), c.on) << c.extra << c.exec;
    }
    fs::remove(file);
    // With no file at all, the entry is off.
    EXPECT_FALSE(item.isEnabled());
}

TEST(XdgAutostartEntry, ItsStartStaysInTheBackgroundAndAnEarlierVersionsEntryIsRenewed) {
    // The entry starts the program with the option that keeps its window closed. One that an
    // earlier version wrote (the program alone, whose start shows the window) is renewed,
    // keeping what else the file says; anything else is left as it is.
    TempDir temp;
    const fs::path executable = temp.path() / "bin/corvanelle";
    writeRecorder(executable, temp.path() / "unused");
    const fs::path file = temp.path() / "corvanelle.desktop";
    XdgAutostartEntry item(file, executable);
    // The expected Exec is the program followed by autostartOption, compared after splitting back
    // into words.
    const std::vector<std::string> background = {executable.string(), std::string(autostartOption)};
    const auto execOf = [&] {
        const auto exec = DesktopEntry::parse(FileOps::readFile(file)).value(main, "Exec");
        // A missing Exec, or one that fails to split, reads as no words and so never equals
        // background.
        return exec ? DesktopExec::split(*exec).value_or(std::vector<std::string>{})
                    : std::vector<std::string>{};
    };
    item.setEnabled(true);
    EXPECT_EQ(execOf(), background);

    const std::string quotedSelf = "\"" + executable.string() + "\"";
    struct Case {
        const char* name;
        std::string text;
        bool renewed;
    };
    // Only an Exec that is the quoted program alone, on a visible entry, is renewed. One carrying
    // --autostart, one switched off, another program's, and one with extra arguments must stay
    // byte for byte as they were.
    const Case cases[] = {
        {"an earlier version's", "Exec=" + quotedSelf + "\nX-GNOME-Autostart-Delay=5\n", true},
        {"this version's", "Exec=" + quotedSelf + " --autostart\nX-GNOME-Autostart-Delay=5\n", false},
        {"switched off", "Exec=" + quotedSelf + "\nHidden=true\n", false},
        {"another program's", "Exec=/usr/bin/other-program\n", false},
        {"with arguments of the user's", "Exec=" + quotedSelf + " --background\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = "[Desktop Entry]\nType=Application\nName=Corvanelle\n" + c.text;
        testing::writeBytes(file, before);
        // renewOutdated must not throw, whatever the file holds.
        EXPECT_NO_THROW(item.renewOutdated());
        if (!c.renewed) {
            EXPECT_EQ(FileOps::readFile(file), before);
            continue;
        }
        EXPECT_EQ(execOf(), background);
        // Renewal rewrites only the Exec line, so other keys such as the delay keep their values.
        EXPECT_EQ(DesktopEntry::parse(FileOps::readFile(file)).value(main, "X-GNOME-Autostart-Delay"), "5");
        EXPECT_TRUE(item.isEnabled());
    }
    fs::remove(file);
    // With no file present, renewOutdated creates none.
    EXPECT_NO_THROW(item.renewOutdated());
    EXPECT_FALSE(fs::exists(file)) << "no entry is made";
}

TEST(XdgAutostartEntry, RefusesAPathNoEntryCanHoldAndKeepsTheFile) {
    TempDir temp;
    const fs::path file = temp.path() / "corvanelle.desktop";
    // A valid entry is written first, so each refusal can be checked to leave it unchanged.
    XdgAutostartEntry(file, temp.path() / "corvanelle").setEnabled(true);
    const std::string before = FileOps::readFile(file);

    // The refused paths are one with a newline, one with a percent sign, one that is not UTF-8, a
    // relative path and the empty path.
    const fs::path refused[] = {temp.path() / "new\nline/corvanelle", temp.path() / "100% sure/corvanelle",
                                temp.path() / "not\xff-utf8/corvanelle", "relative/corvanelle", ""};
    for (const fs::path& executable : refused) {
        XdgAutostartEntry item(file, executable);
        EXPECT_THROW(item.setEnabled(true), LoginItemError) << executable;
        // Even switching off throws for such a path, rather than touching the file.
        EXPECT_THROW(item.setEnabled(false), LoginItemError) << executable;
        EXPECT_EQ(FileOps::readFile(file), before);
    }

    // A folder in the way is reported with its path.
    testing::writeBytes(temp.path() / "blocked", "");
    try {
        XdgAutostartEntry(temp.path() / "blocked/autostart/corvanelle.desktop", temp.path() / "c")
            .setEnabled(true);
        ADD_FAILURE() << "wrote below a file";
    } catch (const LoginItemError& error) {
        // The error must name the blocking path itself.
        EXPECT_NE(std::string(error.what()).find(temp.path().string() + "/blocked"), std::string::npos)
            << error.what();
    }
}

TEST(XdgAutostartEntry, EntryFileFollowsTheConfigFolder) {
    {
        // An absolute XDG_CONFIG_HOME is used as it stands.
        ScopedEnv config("XDG_CONFIG_HOME", "/xdg/config");
        EXPECT_EQ(XdgAutostartEntry::defaultEntryFile(), "/xdg/config/autostart/corvanelle.desktop");
    }
    ScopedEnv home("HOME", "/home/ann");
    // A relative, empty or unset XDG_CONFIG_HOME falls back to $HOME/.config.
    for (const char* ignored : {"relative/config", "", static_cast<const char*>(nullptr)}) {
        ScopedEnv config("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(XdgAutostartEntry::defaultEntryFile(), "/home/ann/.config/autostart/corvanelle.desktop");
    }
}

TEST(XdgAutostartEntry, RunningExecutableIsTheAppImageWhenThereIsOne) {
    TempDir temp;
    {
        ScopedEnv image("APPIMAGE", nullptr);
        // With APPIMAGE unset, the answer is the target of /proc/self/exe.
        EXPECT_EQ(XdgAutostartEntry::runningExecutable(), fs::read_symlink("/proc/self/exe"));
    }
    const fs::path appImage = temp.path() / "Corvanelle.AppImage";
    testing::writeBytes(appImage, "");
    ScopedEnv image("APPIMAGE", appImage.c_str());
    EXPECT_EQ(XdgAutostartEntry::runningExecutable(), appImage);
    // An APPIMAGE that names a missing file is ignored in the same way.
    ScopedEnv missing("APPIMAGE", (temp.path() / "gone.AppImage").c_str());
    EXPECT_EQ(XdgAutostartEntry::runningExecutable(), fs::read_symlink("/proc/self/exe"));
}

} // namespace
} // namespace corvanelle
