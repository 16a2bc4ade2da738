/*
 * Tests the cross-process operation lock. A child process made by holder takes the lock and sends
 * "held" over its channel, so the parent only contends after that message arrives. Contention is
 * checked between processes and between two objects in one process, with the waiter's wait time
 * deciding between a busy error and success once the holder releases or is killed. Further tests
 * check where the default lock file lives and its permission bits. They also check what happens
 * when a folder, link, FIFO or another user's file stands where the lock file belongs; those cases
 * run without privileges through lockedUnprivileged.
 */
#include "CorvanelleCore/files/OperationLock.h"

#include "CorvanelleCore/files/SpikeError.h"
#include "tests/support/common/ChildProcess.h"
#include "tests/support/common/ScopedEnv.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"
#include "tests/support/common/ThrownError.h"
#include "tests/support/common/Unprivileged.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::errorThrownBy;

// Puts the lock file under folder/data/Corvanelle, the same layout as the default one but inside a
// temporary folder. The wait is the time the tests expect a constructor to keep trying a busy lock
// before it throws.
OperationLock::Settings lockIn(const fs::path& folder, std::chrono::milliseconds wait) {
    return {folder / "data" / "Corvanelle" / "operation.lock", wait};
}

// Another process of ours that takes the lock, says "held", and lets go when told to (or dies).
ChildProcess holder(const OperationLock::Settings& settings) {
    // The child keeps the lock until the parent sends any message, because receive blocks until
    // then. The crash case below relies on a killed child letting the lock go too.
    return ChildProcess([settings](ChildProcess::Channel& channel) {
        const OperationLock lock(settings);
        // Sent only after the constructor has returned, so a parent that reads "held" knows the
        // lock is taken.
        channel.send("held");
        channel.receive();
        return 0;
    });
}

TEST(OperationLock, ASecondOperationWaitsItsTimeThenReportsBusy) {
    testing::TempDir dir;
    ChildProcess first = holder(lockIn(dir.path(), 0ms));
    // ASSERT rather than EXPECT: without this message the busy check below would race the child.
    ASSERT_EQ(first.receive(), "held");

    // The holder never lets go within 50ms, so this must throw an io SpikeError with exactly this
    // text. errorThrownBy gives an empty result when nothing of that type is thrown, hence the
    // ASSERT before dereferencing.
    const auto busy = errorThrownBy<SpikeError>([&] { OperationLock second(lockIn(dir.path(), 50ms)); });
    ASSERT_TRUE(busy);
    EXPECT_EQ(*busy, SpikeError::io("another Corvanelle operation is running"));
    EXPECT_EQ(busy->description(), "another Corvanelle operation is running");

    // Once the holder exits with 0, a zero-wait lock on the same path must succeed, so the file
    // left behind does not block later holders.
    first.send("release");
    EXPECT_EQ(first.wait(), 0);
    const OperationLock second(lockIn(dir.path(), 0ms)); // free again
}

TEST(OperationLock, TheWaiterGetsTheLockWhenTheHolderEndsWithinTheWait) {
    // Runs once with the holder told to release and once with it killed; in both cases the waiting
    // child must end up with the lock.
    for (const bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "holder killed" : "holder finished");
        testing::TempDir dir;
        ChildProcess first = holder(lockIn(dir.path(), 0ms));
        ASSERT_EQ(first.receive(), "held");
        // The waiter reports "waiting" before blocking in its 30s constructor, and the holder is
        // only ended after that message. Exit code 7 shows the child got past the constructor
        // rather than failing some other way.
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

// Exclusion holds inside one process as well: while first lives, a second object with a 10ms wait
// must throw.
TEST(OperationLock, TwoHoldersInOneProcessExcludeEachOtherToo) {
    testing::TempDir dir;
    const OperationLock first(lockIn(dir.path(), 0ms));
    EXPECT_TRUE(errorThrownBy<SpikeError>([&] { OperationLock second(lockIn(dir.path(), 10ms)); }));
}

TEST(OperationLock, LivesInOurDataFolderWhichItCreatesPrivate) {
    testing::TempDir dir;
    // XDG_DATA_HOME points into the temporary folder for this scope, so defaultFile resolves under
    // share/Corvanelle.
    const testing::ScopedEnv data("XDG_DATA_HOME", (dir.path() / "share").c_str());
    EXPECT_EQ(OperationLock::defaultFile(), dir.path() / "share" / "Corvanelle" / "operation.lock");
    { const OperationLock lock(OperationLock::Settings{}); }
    // The default lock was taken and released in the block above. After that, the folder must be
    // 0700 and the file 0600, with only the permission bits compared.
    struct stat info {};
    ASSERT_EQ(::stat((dir.path() / "share" / "Corvanelle").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(OperationLock::defaultFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(OperationLock, ALockFileThatCannotBeMadeIsAClearError) {
    testing::TempDir dir;
    // A regular file named data stops data/Corvanelle from being made. The resulting io error must
    // contain the full lock file path.
    testing::writeBytes(dir.path() / "data", "a file where our folder should be");
    const auto error = errorThrownBy<SpikeError>([&] { OperationLock lock(lockIn(dir.path(), 0ms)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), SpikeError::Kind::io);
    EXPECT_NE(error->text().find((dir.path() / "data" / "Corvanelle" / "operation.lock").string()),
              std::string::npos)
        << error->text();
}

// Root owns any file; these run in a child that may not override file permissions, so that
// another user's file binds it as it binds every other user.
std::string lockedUnprivileged(const OperationLock::Settings& settings) {
    return testing::runUnprivileged([&] {
        // A SpikeError is returned as its description so a case can compare messages. Otherwise
        // the lock is released at the end of the try block and the file left behind is described
        // instead.
        try {
            const OperationLock lock(settings);
        } catch (const SpikeError& error) {
            return error.description();
        }
        // lstat rather than stat, so a symlink still in place is reported as not a regular file
        // instead of as its target.
        struct stat info {};
        if (::lstat(settings.file.c_str(), &info) != 0)
            return std::string("no lock file");
        // The mode is printed in decimal with the setuid, setgid and sticky bits kept, so a
        // private file reads as "mode 384".
        return std::string(S_ISREG(info.st_mode) ? "a regular file" : "not a regular file") + ", mode " +
               std::to_string(info.st_mode & 07777) + (info.st_uid == ::geteuid() ? ", ours" : ", not ours");
    });
}

// User and group id given to files and folders that must not belong to the process taking the
// lock.
const uid_t anotherUser = 65534;

// Whatever stands where our lock file belongs, inside our own folder, is not ours to lock and
// is cleared away: the lock is then taken on a fresh private file of ours. A link is removed
// itself, never followed.
TEST(OperationLock, SomethingNotOursInTheLockFilesPlaceIsReplaced) {
    // what names the case in the trace; arrange puts something at the lock path and may use a file
    // outside the lock folder.
    struct Case {
        const char* what;
        std::function<void(const fs::path& lockFile, const fs::path& elsewhere)> arrange;
    };
    const Case cases[] = {
        {"another user's private file",
         [](const fs::path& lockFile, const fs::path&) {
             testing::writeBytes(lockFile, "");
             ASSERT_EQ(::chown(lockFile.c_str(), anotherUser, anotherUser), 0);
             ASSERT_EQ(::chmod(lockFile.c_str(), 0600), 0);
         }},
        {"a link to a file elsewhere",
         [](const fs::path& lockFile, const fs::path& elsewhere) {
             fs::create_symlink(elsewhere, lockFile);
         }},
        {"a link to nowhere",
         [](const fs::path& lockFile, const fs::path&) { fs::create_symlink("nowhere", lockFile); }},
        {"a FIFO",
         [](const fs::path& lockFile, const fs::path&) { ASSERT_EQ(::mkfifo(lockFile.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        const OperationLock::Settings settings = lockIn(dir.path(), 0ms);
        // The Corvanelle folder is made and kept private, the condition under which foreign things
        // inside it are cleared.
        fs::create_directories(settings.file.parent_path());
        ::chmod(settings.file.parent_path().c_str(), 0700);
        // elsewhere lies outside the lock folder; its unchanged bytes show that a link's target
        // was neither followed nor written.
        const fs::path elsewhere = dir.path() / "elsewhere";
        testing::writeBytes(elsewhere, "not to be touched");
        c.arrange(settings.file, elsewhere);

        // Every case must end with a regular 0600 file owned by the unprivileged child.
        EXPECT_EQ(lockedUnprivileged(settings), "a regular file, mode 384, ours"); // 384 = 0600
        // elsewhere must keep its exact bytes, and the listing folderBytes gives must hold no
        // other entry.
        EXPECT_EQ(testing::folderBytes(dir.path()),
                  (std::map<std::string, Bytes>{{"elsewhere", "not to be touched"}}));
        // While again lives, a second object on the same settings must throw, so the replaced file
        // locks like any other.
        const OperationLock again(settings); // and it is a lock like any other
        EXPECT_TRUE(errorThrownBy<SpikeError>([&] { OperationLock second(settings); }));
    }
}

// What cannot be cleared fails with an error that names the lock file and says what to do.
TEST(OperationLock, WhatCannotBeClearedIsAnErrorThatSaysWhatToDo) {
    // says is the advice expected after the fixed prefix naming the lock file.
    struct Case {
        const char* what;
        std::function<void(const fs::path& lockFile)> arrange;
        std::string says;
    };
    const Case cases[] = {
        {"a folder in its place", [](const fs::path& lockFile) { fs::create_directory(lockFile); },
         "a folder is in its place; remove that folder and try again"},
        {"another user's file in another user's folder",
         [](const fs::path& lockFile) {
             testing::writeBytes(lockFile, "");
             ASSERT_EQ(::chown(lockFile.c_str(), anotherUser, anotherUser), 0);
             // The folder also goes to another user with mode 0755: the unprivileged child can
             // read it but cannot remove the file inside.
             ASSERT_EQ(::chmod(lockFile.parent_path().c_str(), 0755), 0);
             ASSERT_EQ(::chown(lockFile.parent_path().c_str(), anotherUser, anotherUser), 0);
         },
         "it and its folder belong to another user; remove that file and try again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        const OperationLock::Settings settings = lockIn(dir.path(), 0ms);
        fs::create_directories(settings.file.parent_path());
        c.arrange(settings.file);
        // The whole message is compared: the lock file path, then the case's advice.
        EXPECT_EQ(lockedUnprivileged(settings),
                  "cannot take the lock " + settings.file.string() + ": " + c.says);
    }
}

} // namespace
} // namespace corvanelle
