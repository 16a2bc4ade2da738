#include "CorvanelleCore/testsig/SpikeConfig.h"

#include "tests/support/common/ScopedEnv.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using testing::ScopedEnv;

TEST(SpikeConfig, StateFileLivesInTheAppDataFolder) {
    EXPECT_EQ(SpikeConfig::allowedName, "Corvanelle Test");
    EXPECT_EQ(SpikeConfig::allowedName.size(), 15u);
    ScopedEnv home("HOME", "/home/alice");
    {
        ScopedEnv data("XDG_DATA_HOME", "/data/alice");
        EXPECT_EQ(SpikeConfig::defaultStateURL(), "/data/alice/CorvanelleSpike/state.json");
    }
    {
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(SpikeConfig::defaultStateURL(), "/home/alice/.local/share/CorvanelleSpike/state.json");
    }
    {
        // A relative folder is not a base folder; it would depend on where the tool was started.
        ScopedEnv data("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ(SpikeConfig::defaultStateURL(), "/home/alice/.local/share/CorvanelleSpike/state.json");
    }
}

} // namespace
} // namespace corvanelle
