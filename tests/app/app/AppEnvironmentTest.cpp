/*
 * deviceName keeps a given host name and falls back to "Linux computer" when it is empty.
 */
#include "Corvanelle/app/AppEnvironment.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

TEST(AppEnvironment, TheComputerIsNamedByItsHostNameElseAsALinuxComputer) {
    EXPECT_EQ(deviceName("anns-laptop"), "anns-laptop");
    EXPECT_EQ(deviceName(""), "Linux computer");
}

} // namespace
} // namespace corvanelle
