/*
 * Checks launchDetached. The program must get its arguments exactly as given, with no shell in
 * between. It must run in its own session with default signal state, inherit no descriptors above
 * standard error, and have /dev/null as standard input. When the program cannot be executed,
 * launchDetached throws PlatformError carrying errno and the path. The child's state is read from
 * /proc, and each test ends the process through Subreaper::killAndReap.
 */
#include "Corvanelle/linux/DetachedLaunch.h"

#include "Corvanelle/linux/ProcProcess.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "tests/support/common/Subreaper.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using testing::Subreaper;
using testing::TempDir;

// The value of one "Name:\t..." line of /proc/<pid>/status.
std::string statusField(pid_t pid, const std::string& name) {
    // Returns the text after "Name:\t", or an empty string when the file or the field is missing.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + ":\t", 0) == 0)
            return line.substr(name.size() + 2);
    return "";
}

// What each open descriptor above standard error refers to.
std::vector<std::string> openTargets(pid_t pid) {
    std::vector<std::string> targets;
    // The entries of /proc/<pid>/fd are named by descriptor number, so stoi cannot fail on them.
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        if (std::stoi(entry.path().filename().string()) <= 2)
            continue; // inherited on purpose
        std::error_code error;
        // The error is ignored: a descriptor closed between listing and reading gives an empty
        // target.
        targets.push_back(fs::read_symlink(entry.path(), error).string());
    }
    return targets;
}

TEST(DetachedLaunch, PassesTheArgumentsVerbatimWithoutAShell) {
    Subreaper reaper;
    TempDir temp;
    // Any shell would split or expand this name; tail -f keeps running, so the process can still
    // be inspected.
    const fs::path followed = temp.path() / "a b $HOME;*`x` 'q' \"d\".log";
    testing::writeBytes(followed, "");
    // argv[0] differs from the executable, which checks that the first argument is passed as given
    // and not replaced by the path.
    const std::vector<std::string> arguments = {"custom name", "-f", followed.string()};

    const pid_t pid = launchDetached("/usr/bin/tail", arguments);
    EXPECT_EQ(ProcProcess::arguments(pid), arguments);
    EXPECT_EQ(ProcProcess::executable(pid), fs::path("/usr/bin/tail"));
    Subreaper::killAndReap(pid);
}

TEST(DetachedLaunch, StartsInItsOwnSessionWithNothingOfOursInherited) {
    Subreaper reaper;
    // SIGUSR1 is blocked and SIGUSR2 ignored in the test process, so the child would start with
    // both unless launchDetached resets them; both are restored right after the launch.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    ::sigprocmask(SIG_BLOCK, &block, &old);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGUSR2, &ignore, &previous);
    // Without close-on-exec this descriptor would survive exec unless launchDetached closes it.
    const int inheritable = ::open("/dev/zero", O_RDONLY); // deliberately without O_CLOEXEC

    const pid_t pid = launchDetached("/bin/sleep", {"sleep", "30"});

    ::close(inheritable);
    ::sigaction(SIGUSR2, &previous, nullptr);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);

    EXPECT_NE(::getsid(pid), ::getsid(0)) << "a session of its own";
    EXPECT_NE(::getpgid(pid), ::getpgid(0));
    // The all-zero masks show that nothing is blocked or ignored in the child, despite the
    // parent's state at launch.
    EXPECT_EQ(statusField(pid, "SigBlk"), "0000000000000000");
    EXPECT_EQ(statusField(pid, "SigIgn"), "0000000000000000");
    // The program's loader may hold a library open for a moment; nothing of ours may be there.
    for (const std::string& target : openTargets(pid)) {
        EXPECT_NE(target, "/dev/zero") << "our descriptor was inherited";
        EXPECT_EQ(target.rfind("pipe:", 0), std::string::npos) << "the start report's pipe was inherited";
    }
    // Standard input is replaced by /dev/null rather than shared with the test.
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/0"), "/dev/null");
    Subreaper::killAndReap(pid);
}

TEST(DetachedLaunch, ReportsWhyTheProgramCouldNotStart) {
    Subreaper reaper; // for the children whose exec failed
    TempDir temp;
    testing::writeBytes(temp.path() / "not-executable", "#!/bin/sh\n");
    struct Case {
        fs::path program;
        int error;
    };
    // A missing file gives ENOENT; both a file without the execute bit and a directory give
    // EACCES.
    const Case cases[] = {
        {temp.path() / "missing", ENOENT},
        {temp.path() / "not-executable", EACCES},
        {temp.path(), EACCES},
    };
    for (const Case& c : cases) {
        try {
            // The exec failure must reach the caller as an exception before launchDetached
            // returns, not show up later as a child that exits.
            launchDetached(c.program, {"x"});
            ADD_FAILURE() << "started " << c.program;
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.code(), c.error) << c.program;
            EXPECT_EQ(error.path(), c.program);
        }
    }
}

} // namespace
} // namespace corvanelle
