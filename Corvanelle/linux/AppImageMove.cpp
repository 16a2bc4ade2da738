/*
 * Finds the AppImage this process runs from and points the autostart entry at the new path after a
 * move. It also builds the mover's setup from $APPIMAGE, $APPDIR, /proc/self/exe, the home folder
 * and the dialogs.
 */
#include "Corvanelle/linux/AppImageMove.h"

#include "Corvanelle/linux/XdgAutostartEntry.h"

#include <QDir>
#include <cstdlib>
#include <string>
#include <system_error>

namespace corvanelle {

namespace fs = std::filesystem;

std::optional<fs::path> runningAppImage(const char* appImage, const char* appDir,
                                        const fs::path& executable) {
    if (!appImage || !*appImage || !appDir || !*appDir)
        return std::nullopt;
    std::error_code error;
    const fs::path mount = fs::canonical(appDir, error);
    if (error)
        return std::nullopt;
    const fs::path running = fs::canonical(executable, error);
    // The trailing "/" keeps a sibling mount from matching: with $APPDIR /tmp/.mount_ab,
    // /tmp/.mount_ab/usr/bin/corvanelle is inside, but /tmp/.mount_abc/corvanelle is not.
    if (error || !running.string().starts_with(mount.string() + "/"))
        return std::nullopt;
    if (!fs::is_regular_file(appImage, error))
        return std::nullopt;
    return fs::path(appImage);
}

void followMovedApplication(const fs::path& entryFile, const fs::path& from, const fs::path& to) {
    // Only an entry that is on for `from` is switched to `to`, and a LoginItemError from that
    // switch is swallowed.
    if (!XdgAutostartEntry(entryFile, from).isEnabled())
        return;
    try {
        XdgAutostartEntry(entryFile, to).setEnabled(true);
    } catch (const LoginItemError&) {
    }
}

AppMoverSetup appMoverSetup() {
    AppMoverSetup setup;
    setup.bundle = runningAppImage(std::getenv("APPIMAGE"), std::getenv("APPDIR"), "/proc/self/exe");
    setup.applicationsFolder = QDir::homePath().toStdString() + "/Applications";
    setup.askToMove = askToMoveDialog;
    setup.showFailure = showMoveFailedDialog;
    setup.moved = [](const fs::path& from, const fs::path& to) {
        followMovedApplication(XdgAutostartEntry::defaultEntryFile(), from, to);
    };
    return setup;
}

} // namespace corvanelle
