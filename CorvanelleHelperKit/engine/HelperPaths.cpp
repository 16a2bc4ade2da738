/*
 * Each path is rebuilt from the app-data folder on every call, so nothing is cached, and the state
 * and installer files sit side by side in it.
 */
#include "CorvanelleHelperKit/engine/HelperPaths.h"

#include "CorvanelleCore/files/AppDataFolder.h"

namespace corvanelle::HelperPaths {

std::filesystem::path supportDir() {
    return appDataFolder("Corvanelle");
}

std::filesystem::path stateURL() {
    return supportDir() / "helper.json";
}

std::filesystem::path installedURL() {
    return supportDir() / "installed.json";
}

} // namespace corvanelle::HelperPaths
