/*
 * Places the spike's state file in the per-user data folder named CorvanelleSpike.
 */
#include "CorvanelleCore/SpikeConfig.h"

#include "CorvanelleCore/AppDataFolder.h"

namespace corvanelle::SpikeConfig {

std::filesystem::path defaultStateURL() {
    return appDataFolder("CorvanelleSpike") / "state.json";
}

} // namespace corvanelle::SpikeConfig
