#pragma once

#include "Corvanelle/app/AppMover.h"

#include <filesystem>
#include <optional>

namespace corvanelle {

// The running AppImage: `appImage` ($APPIMAGE) when `executable` lies inside `appDir`
// ($APPDIR, where the AppImage is mounted). A $APPIMAGE that a process inherited from a parent
// AppImage names another program and is ignored; any other install has none.
std::optional<std::filesystem::path> runningAppImage(const char* appImage, const char* appDir,
                                                     const std::filesystem::path& executable);

// After a move: the autostart entry `entryFile`, when it is on and runs `from`, runs `to`.
// Failures are ignored (the user can switch the login item again).
void followMovedApplication(const std::filesystem::path& entryFile, const std::filesystem::path& from,
                            const std::filesystem::path& to);

// The mover's setup for this process: its AppImage, ~/Applications, the dialogs and the
// autostart entry.
AppMoverSetup appMoverSetup();

} // namespace corvanelle
