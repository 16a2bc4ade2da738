#pragma once

#include <QSettings>
#include <filesystem>
#include <functional>
#include <optional>

namespace corvanelle {

// What the mover needs of the platform and the user.
struct AppMoverSetup {
    // The running application as one movable file; none for an install that is never offered
    // the move.
    std::optional<std::filesystem::path> bundle;
    // Where it belongs (the user's Applications folder, created when missing).
    std::filesystem::path applicationsFolder;
    // The file's name there.
    std::filesystem::path destinationName = "Corvanelle.AppImage";
    // Asks whether to move; true for "Move".
    std::function<bool()> askToMove;
    // Says that the move failed.
    std::function<void()> showFailure;
    // Called once the copy is in place, before the old file goes (the login item follows it).
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> moved;
};

// Offers once per launch to move a running application from elsewhere into the Applications
// folder, and moves it when the user agrees: any older copy there and then the running file go
// to the trash, the copy goes in through a temporary file and a rename. Returns the moved
// file, which the caller starts (after letting go of the single instance) before it quits;
// none when nothing was moved. Declining is kept under "moveDeclined" and never asked again.
// Never throws.
std::optional<std::filesystem::path> moveIfNeeded(const AppMoverSetup& setup, QSettings& settings);

// The dialogs of the move, for the setup.
bool askToMoveDialog();
void showMoveFailedDialog();

} // namespace corvanelle
