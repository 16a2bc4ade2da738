#include "CorvanelleCore/files/OperationLock.h"

#include "CorvanelleCore/files/SpikeError.h"
#include "tests/support/common/ChildProcess.h"
#include "tests/support/common/ScopedEnv.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"
#include "tests/support/common/ThrownError.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::errorThrownBy;

OperationLock::Settings lockIn(const fs::path& folder, std::chrono::milliseconds wait) {
    return {folder / "data" / "Corvanelle" / "operation.lock", wait};
}

// Another process of ours that takes the lock, says "held", and lets go when told to (or dies).
ChildProcess holder(const OperationLock::Settings& settings) {
    return ChildProcess([settings](ChildProcess::Channel& channel) {
        const OperationLock lock(settings);
        channel.send("held");
        channel.receive();
        return 0;
    });
}

TEST(OperationLock, ASecondOperationWaitsItsTimeThenReportsBusy) {
    testing::TempDir dir;
    ChildProcess first = holder(lockIn(dir.path(), 0ms));
    ASSERT_EQ(first.receive(), "held");

    const auto busy = errorThrownBy<SpikeError>([&] { OperationLock second(lockIn(dir.path(), 50ms)); });
    ASSERT_TRUE(busy);
    EXPECT_EQ(*busy, SpikeError::io("another Corvanelle operation is running"));
    EXPECT_EQ(busy->description(), "another Corvanelle operation is running");

    first.send("release");
    EXPECT_EQ(first.wait(), 0);
    const OperationLock second(lockIn(dir.path(), 0ms)); // free again
}

TEST(OperationLock, TheWaiterGetsTheLockWhenTheHolderEndsWithinTheWait) {
    for (const bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "holder killed" : "holder finished");
        testing::TempDir dir;
        ChildProcess first = holder(lockIn(dir.path(), 0ms));
        ASSERT_EQ(first.receive(), "held");
        ChildProcess waiter([&](ChildProcess::Channel& channel) {
            channel.send("waiting");
            const OperationLock lock(lockIn(dir.path(), 30s));
            return 7;
        });
        ASSERT_EQ(waiter.receive(), "waiting");
        if (crash)
            first.kill();
        else
            first.send("release");
        EXPECT_EQ(waiter.wait(), 7);
    }
}

TEST(OperationLock, TwoHoldersInOneProcessExcludeEachOtherToo) {
    testing::TempDir dir;
    const OperationLock first(lockIn(dir.path(), 0ms));
    EXPECT_TRUE(errorThrownBy<SpikeError>([&] { OperationLock second(lockIn(dir.path(), 10ms)); }));
}

TEST(OperationLock, LivesInOurDataFolderWhichItCreatesPrivate) {
    testing::TempDir dir;
    const testing::ScopedEnv data("XDG_DATA_HOME", (dir.path() / "share").c_str());
    EXPECT_EQ(OperationLock::defaultFile(), dir.path() / "share" / "Corvanelle" / "operation.lock");
    { const OperationLock lock(OperationLock::Settings{}); }
    struct stat info {};
    ASSERT_EQ(::stat((dir.path() / "share" / "Corvanelle").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(OperationLock::defaultFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(OperationLock, ALockFileThatCannotBeMadeIsAClearError) {
    testing::TempDir dir;
    testing::writeBytes(dir.path() / "data", "a file where our folder should be");
    const auto error = errorThrownBy<SpikeError>([&] { OperationLock lock(lockIn(dir.path(), 0ms)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), SpikeError::Kind::io);
    EXPECT_NE(error->text().find((dir.path() / "data" / "Corvanelle" / "operation.lock").string()),
              std::string::npos)
        << error->text();
}

} // namespace
} // namespace corvanelle
