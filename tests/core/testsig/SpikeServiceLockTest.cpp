/*
 * Covers the lock option of install, which flags the signature file immutable after it is written.
 * The service's lock environment supplies the clock, the sleep, the flag and the iCloud status.
 * RecordedWaits swaps in a simulated clock that records sleeps, and FlagClearedByICloud implements
 * both the flag and the iCloud status to script when the flag holds. Removal is run after each
 * install to show that it clears the flag and restores the folder.
 */
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/testsig/SpikeService.h"
#include "tests/support/common/ImmutableProbe.h"
#include "tests/support/store/SpikeHome.h"

#include <gtest/gtest.h>
#include <vector>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using testing::MailStore;
using testing::spikeErrorOf;
using testing::SpikeHome;

// Default test options with the lock option turned on.
InstallOptions lockedTest() {
    InstallOptions options = SpikeHome::testOptions();
    options.lock = true;
    return options;
}

// Sleeps are recorded, never slept; the clock moves only by them.
struct RecordedWaits {
    std::vector<double> sleeps;
    double time = 0;

    // The closures capture this, so the RecordedWaits must outlive every install that uses the
    // environment.
    void attach(FileOps::LockSyncEnvironment& environment) {
        environment.now = [this] { return time; };
        environment.sleep = [this](double seconds) {
            sleeps.push_back(seconds);
            time += seconds;
        };
    }
};

TEST(SpikeLock, TheRealFlagHoldsAtOnceAndRemovalClearsIt) {
    SpikeHome home;
    const MailStore local = home.localStoreWithOthers();
    if (!testing::immutableFlagUsable(local.dir()))
        GTEST_SKIP() << "the immutable flag cannot be set here";
    const auto before = testing::folderBytes(local.dir());
    SpikeService service = home.service();
    RecordedWaits waits;
    waits.attach(service.lockEnvironment);

    const InstallResult result = service.install(lockedTest());
    EXPECT_EQ(result.lockAttempts, 1);
    // A local file needs no upload wait or settle pause, so one set attempt holds without any
    // sleep.
    EXPECT_TRUE(waits.sleeps.empty()); // not an iCloud item: no upload wait, no settle pause
    EXPECT_TRUE(result.state.locked);
    EXPECT_TRUE(FileOps::isLocked(result.state.fileURL()));
    const VerifyReport report = service.verify().second;
    EXPECT_EQ(report.fileLocked, true);
    EXPECT_TRUE(report.ok());

    // Installing again replaces our locked file and leaves it unlocked without the option.
    const InstallResult again =
        service.install(InstallOptions("Corvanelle Test", "<p>Again</p>", StoreChoice::local));
    EXPECT_TRUE(again.reinstalled);
    EXPECT_FALSE(FileOps::isLocked(again.state.fileURL()));
    // Locked again, so the removal below must get past the flag to delete the file.
    service.install(lockedTest());

    const auto removed = service.removeTest(false);
    EXPECT_TRUE(removed.fileRemoved);
    EXPECT_FALSE(fs::exists(result.state.fileURL()));
    EXPECT_EQ(testing::folderBytes(local.dir()), before);
}

// An iCloud item is locked once uploaded; iCloud may clear the flag again while it settles.
class FlagClearedByICloud final : public ImmutableFlag, public CloudItemStatus {
public:
    explicit FlagClearedByICloud(int holdsOnAttempt) : holdsOnAttempt_(holdsOnAttempt) {}

    // The flag reads as set only after set(true) has been called holdsOnAttempt times; with 2, the
    // first attempt reads back unset and the second holds.
    bool isSet(const fs::path&) const override { return sets_ >= holdsOnAttempt_; }
    // Clearing never lowers the count, so only set(true) calls move the flag toward holding.
    void set(const fs::path&, bool on) const override { sets_ += on ? 1 : 0; }
    bool isCloudItem(const fs::path&) const override { return true; }
    // The upload reports done from the third poll on.
    CloudUploadState uploadState(const fs::path&) const override { return {++polls_ >= 3, false}; }

private:
    int holdsOnAttempt_;
    mutable int sets_ = 0;
    mutable int polls_ = 0;
};

TEST(SpikeLock, ICloudItemsWaitForTheUploadAndSettle) {
    SpikeHome home;
    home.localStoreWithOthers();
    SpikeService service = home.service();
    service.lockSettleSeconds = 2.5;
    const FlagClearedByICloud cloud(2);
    service.lockEnvironment.flag = &cloud;
    service.lockEnvironment.cloud = &cloud;
    RecordedWaits waits;
    waits.attach(service.lockEnvironment);

    EXPECT_EQ(service.install(lockedTest()).lockAttempts, 2);
    // Traced: polls one and two report no upload, each followed by a 0.5 s sleep; then each of the
    // two set attempts is followed by the 2.5 s settle pause.
    EXPECT_EQ(waits.sleeps, (std::vector<double>{0.5, 0.5, 2.5, 2.5}));
}

TEST(SpikeLock, AFlagThatNeverHoldsFailsTheInstallAndItsRemovalCleansUp) {
    SpikeHome home;
    const MailStore local = home.localStoreWithOthers();
    const auto before = testing::folderBytes(local.dir());
    SpikeService service = home.service();
    // With 100 the flag never reads as set within the attempts the service makes, so the install
    // fails.
    const FlagClearedByICloud cloud(100);
    service.lockEnvironment.flag = &cloud;
    service.lockEnvironment.cloud = &cloud;
    RecordedWaits waits;
    waits.attach(service.lockEnvironment);

    EXPECT_EQ(spikeErrorOf([&] { service.install(lockedTest()); }),
              "verificationFailed: lock on our file did not hold (iCloud cleared it)");
    // The state names the signature written before the lock failed: a removal takes it out.
    EXPECT_EQ(SpikeState::load(home.stateURL())->uniqueId, SpikeHome::firstId);
    service.removeTest(false);
    // After removal the folder matches its starting bytes, so nothing the failed install wrote is
    // left behind.
    EXPECT_EQ(testing::folderBytes(local.dir()), before);
    EXPECT_FALSE(fs::exists(home.stateURL()));
}

} // namespace
} // namespace corvanelle
