#pragma once

#include <filesystem>

// The program's own files, worked out afresh on every call.
namespace corvanelle::HelperPaths {

// The app-data folder "Corvanelle": $XDG_DATA_HOME/Corvanelle, by default
// ~/.local/share/Corvanelle.
std::filesystem::path supportDir();
// The engine's state, "helper.json".
std::filesystem::path stateURL();
// The installer's record, "installed.json".
std::filesystem::path installedURL();

} // namespace corvanelle::HelperPaths
