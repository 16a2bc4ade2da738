/*
 * Checks the lock file shared by one user's test runs. Its path sits in /tmp, carries the
 * effective user id in its name, and does not change with the runtime, temporary or home folder
 * variables. While a MailProcessLock lives, the file has mode 0600 and a lock tried through
 * another open file fails; once the lock is gone, that attempt succeeds. A path that already holds
 * a link, a folder, a pipe or another user's file makes the constructor throw an error that names
 * the path, and nothing is written through the link.
 */
#include "tests/support/common/MailProcessLock.h"

#include "tests/support/common/ScopedEnv.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/ThrownError.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using testing::MailProcessLock;
using testing::ScopedEnv;
using testing::TempDir;

// What another test run sees: a lock attempt through a file description of its own.
bool heldElsewhere(const fs::path& file) {
    // A fresh open gives a file description separate from the lock's, so flock sees a competing
    // holder rather than re-taking the same lock; a missing file reads as not held.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // LOCK_NB returns at once instead of waiting, and only EWOULDBLOCK counts as held; if the
    // probe's own lock succeeds, closing the descriptor releases it.
    const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (fd >= 0)
        ::close(fd);
    return held;
}

TEST(MailProcessLock, OneFileForEveryTestRunOfTheUser) {
    const fs::path shared = MailProcessLock::sharedPath();
    EXPECT_EQ(shared.parent_path(), "/tmp");
    // Runs of different users on one machine therefore get different file names.
    EXPECT_NE(shared.filename().string().find(std::to_string(::geteuid())), std::string::npos);
    // Each run sets its own runtime folder (scripts/with-test-services), and may set the others.
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR", "HOME"}) {
        // Pointing each variable at a folder that does not exist must leave the path exactly as it
        // was.
        ScopedEnv changed(variable, "/nonexistent/elsewhere");
        EXPECT_EQ(MailProcessLock::sharedPath(), shared) << variable;
    }
}

TEST(MailProcessLock, HeldUntilItGoesAway) {
    TempDir dir;
    const fs::path file = dir.path() / "mail.lock";
    {
        MailProcessLock lock(file);
        EXPECT_TRUE(heldElsewhere(file));
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        // The 07777 mask keeps the setuid, setgid and sticky bits, so any of them set would fail
        // the check too.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
    }
    EXPECT_FALSE(heldElsewhere(file));
}

TEST(MailProcessLock, RefusesAPathItDoesNotOwn) {
    TempDir dir;
    const fs::path target = dir.path() / "target";
    struct Case {
        const char* what;
        bool needsRoot; // only root can hand a file to another user
        std::function<void(const fs::path&)> plant;
    };
    const Case cases[] = {
        {"a link to a file of ours", false,
         [&](const fs::path& at) {
             // The target gets known bytes, so the end of the test can show the lock never wrote
             // through the link.
             std::ofstream(target) << "kept";
             fs::create_symlink(target, at);
         }},
        {"a dangling link", false,
         [&](const fs::path& at) { fs::create_symlink(dir.path() / "absent", at); }},
        {"a folder", false, [](const fs::path& at) { fs::create_directory(at); }},
        {"a pipe", false, [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"another user's file", true,
         [](const fs::path& at) {
             std::ofstream(at) << "";
             // Handing the file to a different uid needs root, which is why this case is skipped
             // for other users.
             ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
         }},
    };
    // The counter advances only for cases that run, so each planted path is new.
    int index = 0;
    for (const Case& c : cases) {
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        const fs::path file = dir.path() / ("planted-" + std::to_string(index++));
        c.plant(file);
        // The lock is built and destroyed inside the lambda; errorThrownBy yields the
        // runtime_error if construction threw one.
        const auto error = testing::errorThrownBy<std::runtime_error>([&] { MailProcessLock lock(file); });
        ASSERT_TRUE(error) << c.what;
        EXPECT_NE(std::string(error->what()).find(file.string()), std::string::npos) << error->what();
    }
    // The link's target still holds "kept" and the dangling link's target was never created, so
    // the lock neither wrote nor created through a link.
    std::ifstream kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    EXPECT_FALSE(fs::exists(dir.path() / "absent"));
}

} // namespace
} // namespace corvanelle
