/*
 * Builds the state file's path inside the app data folder named CorvanelleSpike.
 */
#include "CorvanelleCore/testsig/SpikeConfig.h"

#include "CorvanelleCore/files/AppDataFolder.h"

namespace corvanelle::SpikeConfig {

std::filesystem::path defaultStateURL() {
    return appDataFolder("CorvanelleSpike") / "state.json";
}

} // namespace corvanelle::SpikeConfig
