/*
 * Tests the immutable-flag helpers in FileOps. isLocked throws ENOENT for a missing path and reads
 * a pipe or a dangling link as unlocked. withUnlocked clears the flag for the length of an
 * operation and then sets it as the relock argument, or else the former state, says. lockAfterSync
 * sets the flag, waits for a cloud item to upload, and checks a bounded number of times that the
 * flag reads back set. The real flag needs root on a file system with flags, so most lockAfterSync
 * cases use FakeLockWorld, whose clock moves only through the sleeps it records.
 */
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "tests/support/common/ImmutableProbe.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"
#include "tests/support/common/ThrownError.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(FileOpsFlag, MissingFileThrowsAndNonRegularFilesReadAsNotLocked) {
    TempDir dir;
    try {
        FileOps::isLocked(dir.path() / "missing");
        FAIL() << "no error";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.code(), ENOENT);
    }
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(FileOps::isLocked(fifo)); // and does not wait for a writer
    const auto link = dir.path() / "link";
    // The dangling link's target is the same missing path that threw ENOENT above, yet the link
    // reads as not locked instead of throwing.
    fs::create_symlink(dir.path() / "missing", link);
    EXPECT_FALSE(FileOps::isLocked(link));

    // Clearing a flag that is not set needs no privilege and no flag support.
    testing::writeBytes(dir.path() / "file", "x");
    FileOps::setLocked(dir.path() / "file", false);
    EXPECT_FALSE(FileOps::isLocked(dir.path() / "file"));
}

class FileOpsWithUnlocked : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a usable flag every test of this fixture is skipped, not failed.
        if (!testing::immutableFlagUsable(dir_.path()))
            GTEST_SKIP() << "the immutable flag cannot be set here (needs root on a file system with flags)";
    }
    TempDir dir_;
};

TEST_F(FileOpsWithUnlocked, RelockTable) {
    enum class Op { write, fail, remove };
    struct Case {
        bool lockedBefore;
        std::optional<bool> relock;
        Op op;
        bool lockedAfter;
    };
    // A write ends in the relock value, or in the state before when relock is absent: {false,
    // true} ends locked. A failed operation always ends in the state before, whatever relock says:
    // {true, false} stays locked and {false, true} stays unlocked. A removal leaves nothing to
    // lock.
    const Case cases[] = {
        {true, std::nullopt, Op::write, true}, {true, false, Op::write, false},
        {true, true, Op::write, true},         {false, std::nullopt, Op::write, false},
        {false, true, Op::write, true},        {false, false, Op::write, false},
        {true, false, Op::fail, true},         {true, std::nullopt, Op::fail, true},
        {false, true, Op::fail, false},        {true, std::nullopt, Op::remove, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "locked " << c.lockedBefore << " relock "
                                          << (c.relock ? (*c.relock ? "true" : "false") : "absent") << " op "
                                          << static_cast<int>(c.op));
        const auto file = dir_.path() / "sig.mailsignature";
        testing::writeBytes(file, "before");
        FileOps::setLocked(file, c.lockedBefore);

        bool sawUnlocked = false;
        auto run = [&] {
            FileOps::withUnlocked(file, c.relock, [&] {
                // The flag is recorded as the operation sees it; every case must see it cleared.
                sawUnlocked = !FileOps::isLocked(file);
                if (c.op == Op::fail)
                    throw std::runtime_error("write failed");
                if (c.op == Op::remove)
                    FileOps::coordinatedDelete(file);
                else
                    FileOps::atomicWrite("after", file, 0600); // replaces the file: a new inode
            });
        };
        if (c.op == Op::fail) {
            // The operation's own error is passed on, not replaced by one from restoring the flag.
            const auto error = testing::errorThrownBy<std::runtime_error>(run);
            ASSERT_TRUE(error.has_value());
            EXPECT_STREQ(error->what(), "write failed") << "the op's own error passes on";
        } else
            run();

        EXPECT_TRUE(sawUnlocked);
        if (c.op == Op::remove) {
            EXPECT_FALSE(fs::exists(file)); // not recreated
            continue;
        }
        // The write put a new inode under the name, so a locked result means the flag was set on
        // the new file afterwards.
        EXPECT_EQ(FileOps::isLocked(file), c.lockedAfter);
        EXPECT_EQ(FileOps::readFile(file), c.op == Op::fail ? "before" : "after");
        // An immutable file cannot be written, so the flag is cleared before the next case's
        // writeBytes.
        FileOps::setLocked(file, false);
    }
}

TEST_F(FileOpsWithUnlocked, MissingFileIsNotTouchedBeforeAndReturnsTheValue) {
    const auto file = dir_.path() / "new.mailsignature";
    // Nothing exists to unlock beforehand; withUnlocked passes the operation's return value back.
    const int value = FileOps::withUnlocked(file, std::nullopt, [&] {
        FileOps::atomicWrite("x", file, 0600);
        return 42;
    });
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(FileOps::isLocked(file));

    const auto other = dir_.path() / "other.mailsignature";
    // A relock of true locks a file that the operation itself created.
    FileOps::withUnlocked(other, true, [&] { FileOps::atomicWrite("y", other, 0600); });
    EXPECT_TRUE(FileOps::isLocked(other));

    // No file before and none after: nothing to lock.
    FileOps::withUnlocked(dir_.path() / "never", true, [] {});
    // withUnlocked did not create the file just to lock it.
    EXPECT_FALSE(fs::exists(dir_.path() / "never"));
}

// The flag and the cloud status as lockAfterSync sees them, with a clock that moves only when
// something sleeps.
struct FakeLockWorld {
    struct Flag : ImmutableFlag {
        int sets = 0;
        int holdsFromSet = 1; // the flag reads back set from this set on; 0: never
        bool isSet(const fs::path&) const override { return holdsFromSet != 0 && sets >= holdsFromSet; }
        // set is const in the interface, so the count is raised through const_cast.
        void set(const fs::path&, bool) const override { ++const_cast<Flag*>(this)->sets; }
    };
    struct Cloud : CloudItemStatus {
        bool cloudItem = false;
        bool failCloudRead = false;
        int uploadedAfterPolls = -1; // -1: never
        mutable int polls = 0;
        bool isCloudItem(const fs::path&) const override {
            if (failCloudRead)
                throw std::runtime_error("no status");
            return cloudItem;
        }
        CloudUploadState uploadState(const fs::path&) const override {
            ++polls;
            // The upload check comes before the failure check; with uploadedAfterPolls 2, the
            // third poll reports the upload as done.
            if (uploadedAfterPolls >= 0 && polls > uploadedAfterPolls)
                return {true, false};
            if (failCloudRead)
                throw std::runtime_error("no status");
            return {false, true};
        }
    };

    Flag flag;
    Cloud cloud;
    // Time moves only through sleep, so every wait is exact and the tests take no real time.
    double clock = 1000;
    std::vector<double> sleeps;

    FileOps::LockSyncEnvironment environment() {
        FileOps::LockSyncEnvironment env;
        env.flag = &flag;
        env.cloud = &cloud;
        env.now = [this] { return clock; };
        env.sleep = [this](double seconds) {
            sleeps.push_back(seconds);
            clock += seconds;
        };
        return env;
    }
};

TEST(FileOpsLockAfterSync, LocalFileIsReadBackAtOnce) {
    FakeLockWorld world;
    // The arguments are a timeout of 60 s, 3 attempts and 3 s to settle. A local file is set once
    // and reads back set at once, so the result is attempt 1, with no sleep and no poll.
    EXPECT_EQ(FileOps::lockAfterSync("/f", 60, 3, 3, world.environment()), 1);
    EXPECT_EQ(world.flag.sets, 1);
    EXPECT_TRUE(world.sleeps.empty());
    EXPECT_EQ(world.cloud.polls, 0);
}

TEST(FileOpsLockAfterSync, FlagThatNeverHoldsIsTriedEveryAttempt) {
    FakeLockWorld world;
    world.flag.holdsFromSet = 0;
    // All three attempts set the flag, with no settling for a local file, and none reads back, so
    // there is no result.
    EXPECT_EQ(FileOps::lockAfterSync("/f", 60, 3, 3, world.environment()), std::nullopt);
    EXPECT_EQ(world.flag.sets, 3);
    EXPECT_TRUE(world.sleeps.empty());

    FakeLockWorld second;
    second.flag.holdsFromSet = 2;
    // The flag reads back set only from the second set on, so attempt 2 is returned.
    EXPECT_EQ(FileOps::lockAfterSync("/f", 60, 3, 3, second.environment()), 2);
}

TEST(FileOpsLockAfterSync, CloudItemNeverUploadedWaitsUntilTheTimeoutThenSettlesAfterEachSet) {
    FakeLockWorld world;
    world.cloud.cloudItem = true;
    world.flag.holdsFromSet = 0;
    EXPECT_EQ(FileOps::lockAfterSync("/f", 2, 3, 1.5, world.environment()), std::nullopt);
    // Four polls, each followed by a 0.5 s sleep, use up the 2 s timeout. Each of the three sets
    // is then followed by a 1.5 s settle before the flag is read back.
    EXPECT_EQ(world.sleeps, (std::vector<double>{0.5, 0.5, 0.5, 0.5, 1.5, 1.5, 1.5}));
    EXPECT_EQ(world.cloud.polls, 4);
}

TEST(FileOpsLockAfterSync, CloudItemStopsWaitingOnceUploaded) {
    FakeLockWorld world;
    world.cloud.cloudItem = true;
    world.cloud.uploadedAfterPolls = 2;
    EXPECT_EQ(FileOps::lockAfterSync("/f", 60, 3, 3, world.environment()), 1);
    // Two polls with 0.5 s sleeps, then the third poll reports the upload; one set and a 3 s
    // settle read back at attempt 1.
    EXPECT_EQ(world.sleeps, (std::vector<double>{0.5, 0.5, 3}));
}

TEST(FileOpsLockAfterSync, FailedCloudReadsCountAsNotInCloud) {
    FakeLockWorld world;
    world.cloud.cloudItem = true;
    world.cloud.failCloudRead = true;
    // A failing status read is treated as not being a cloud item, so there is no waiting at all.
    EXPECT_EQ(FileOps::lockAfterSync("/f", 60, 3, 3, world.environment()), 1);
    EXPECT_TRUE(world.sleeps.empty());
}

TEST(FileOpsLockAfterSync, BadArgumentsAreArgumentErrors) {
    FakeLockWorld world;
    // Zero or negative attempts, a negative timeout and a NaN settle time are all refused.
    EXPECT_THROW(FileOps::lockAfterSync("/f", 60, 0, 3, world.environment()), std::invalid_argument);
    EXPECT_THROW(FileOps::lockAfterSync("/f", 60, -2, 3, world.environment()), std::invalid_argument);
    EXPECT_THROW(FileOps::lockAfterSync("/f", -1, 3, 3, world.environment()), std::invalid_argument);
    EXPECT_THROW(FileOps::lockAfterSync("/f", 60, 3, std::nan(""), world.environment()),
                 std::invalid_argument);
    // The arguments are checked before anything else, so no call set the flag.
    EXPECT_EQ(world.flag.sets, 0);
}

TEST(FileOpsLockAfterSync, RealFlagOnALocalFile) {
    TempDir dir;
    if (!testing::immutableFlagUsable(dir.path()))
        GTEST_SKIP() << "the immutable flag cannot be set here (needs root on a file system with flags)";
    const auto file = dir.path() / "sig.mailsignature";
    testing::writeBytes(file, "x");
    // Without an environment the real flag and clock are used; a local file locks on the first
    // attempt.
    EXPECT_EQ(FileOps::lockAfterSync(file, 60, 3, 3), 1);
    EXPECT_TRUE(FileOps::isLocked(file));

    try {
        // A missing file throws ENOENT here too, rather than returning no result.
        FileOps::lockAfterSync(dir.path() / "missing", 60, 3, 3);
        FAIL() << "no error";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.code(), ENOENT);
    }
}

} // namespace
} // namespace corvanelle
