/*
 * Tests Updater, which offers a check-for-updates action only while it holds a controller, and its
 * installUpdateNow helper.
 */
#include "Corvanelle/app/Updater.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

// Counts checks through a pointer, so the count can still be read after the updater is destroyed.
struct CountingController : UpdateController {
    int* checks;
    explicit CountingController(int* counter) : checks(counter) {}
    void checkForUpdates() override { ++*checks; }
};

TEST(Updater, ThisPlatformOffersNoCheck) {
    Updater updater;
    updater.setController(makeUpdateController());
    // On this platform makeUpdateController gives no controller, so no action is offered.
    EXPECT_EQ(updater.controller(), nullptr);
    EXPECT_FALSE(updater.checkForUpdatesAction());
}

TEST(Updater, ASuppliedControllerIsOfferedUntilTheUpdaterIsGone) {
    int checks = 0;
    auto updater = std::make_unique<Updater>();
    updater->setController(std::make_unique<CountingController>(&checks));
    const auto check = updater->checkForUpdatesAction();
    ASSERT_TRUE(check);
    check();
    EXPECT_EQ(checks, 1);
    updater.reset();
    // The action outlives the updater but does nothing once the updater is gone.
    check();
    EXPECT_EQ(checks, 1);
}

TEST(Updater, ADownloadedUpdateIsInstalledAtOnce) {
    bool installed = false;
    // The given install function runs at once, and the call returns true.
    EXPECT_TRUE(Updater::installUpdateNow([&] { installed = true; }));
    EXPECT_TRUE(installed);
}

} // namespace
} // namespace corvanelle
