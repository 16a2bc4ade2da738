/*
 * Tests ProcMailControl against real processes named Mail, started from a temporary folder under a
 * subreaper that reaps them. quitMail sends SIGTERM to every live Mail of this user and remembers
 * the executable and arguments of the earliest-started one. reopenMail starts that remembered
 * command once, in a new session, unless a Mail already runs, and then forgets it. Other programs
 * whose names only begin with Mail, and other users' Mails, are left untouched.
 */
#include "Corvanelle/linux/ProcMailControl.h"

#include "Corvanelle/linux/ProcProcess.h"
#include "tests/app/support/EventLoop.h"
#include "tests/support/common/MailProcessLock.h"
#include "tests/support/common/MailStandIn.h"
#include "tests/support/common/NamedProcess.h"
#include "tests/support/common/Subreaper.h"
#include "tests/support/common/TempDir.h"

#include <csignal>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// posix_spawn below needs the process environment, and environ is declared here to pass it.
extern char** environ;

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::MailProcessLock;
using testing::MailStandIn;
using testing::NamedProcess;
using testing::Subreaper;
using testing::TempDir;

// Waits, without reaping it, until a child has ended (a zombie).
void waitUntilEnded(pid_t child) {
    // WNOWAIT leaves the child a zombie, so its /proc entry stays listed; the test uses this to
    // show that isMailRunning does not count a Mail that has ended but is not yet reaped.
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
}

TEST(ProcMailControl, QuitsTheUsersMailAndReopensItOnceTheSameWay) {
    MailProcessLock lock;
    Subreaper reaper;
    TempDir temp;
    ProcMailControl control;
    // With no Mail running, quitMail returns false and remembers nothing, so the reopenMail that
    // follows starts nothing.
    EXPECT_FALSE(ProcMailControl::isMailRunning());
    EXPECT_FALSE(control.quitMail()) << "nothing to quit";
    control.reopenMail();
    EXPECT_TRUE(ProcProcess::liveUserProcesses("Mail").empty()) << "nothing remembered, nothing started";

    std::vector<std::string> arguments;
    {
        // The blanks in the folder, and the quote, double quotes and $HOME in the argument, check
        // that the command is remembered and replayed word for word, with no shell splitting or
        // expansion.
        MailStandIn mail(temp.path() / "Apps with blanks", "it's a \"log\" $HOME.txt");
        arguments = mail.arguments();
        EXPECT_TRUE(ProcMailControl::isMailRunning());
        EXPECT_TRUE(control.quitMail());
        ASSERT_TRUE(control.remembered());
        EXPECT_EQ(control.remembered()->executable, mail.program());
        EXPECT_EQ(control.remembered()->arguments, arguments);

        waitUntilEnded(mail.pid());
        EXPECT_FALSE(ProcMailControl::isMailRunning()) << "a Mail that ended but was not reaped yet";
        // waitForEnd reports the signal that ended the process, so SIGTERM shows how quitMail
        // ended it.
        EXPECT_EQ(mail.waitForEnd(testing::eventLimit), SIGTERM);
    }

    // The remembered Mail is started again from its own executable with the same arguments, after
    // which remembered() is empty.
    control.reopenMail();
    const auto reopened = ProcProcess::liveUserProcesses("Mail");
    ASSERT_EQ(reopened.size(), 1u);
    EXPECT_EQ(ProcProcess::arguments(reopened[0]), arguments);
    EXPECT_EQ(ProcProcess::executable(reopened[0]), temp.path() / "Apps with blanks/Mail");
    // A session id different from the test's own shows that the reopened Mail runs in a session of
    // its own.
    EXPECT_NE(::getsid(reopened[0]), ::getsid(0)) << "detached from our session";
    EXPECT_FALSE(control.remembered());

    // A single quit allows a single reopen, so this second reopenMail starts nothing even though
    // no Mail runs.
    Subreaper::killAndReap(reopened[0]);
    control.reopenMail();
    EXPECT_TRUE(ProcProcess::liveUserProcesses("Mail").empty()) << "one quit, one reopen";
}

TEST(ProcMailControl, DoesNotReopenWhileAMailRuns) {
    MailProcessLock lock;
    Subreaper reaper;
    TempDir temp;
    ProcMailControl control;
    MailStandIn first(temp.path() / "first", "one.log");
    EXPECT_TRUE(control.quitMail());
    EXPECT_EQ(first.waitForEnd(testing::eventLimit), SIGTERM);

    // A Mail the user started after the quit makes reopenMail start nothing, and the remembered
    // command is still dropped.
    MailStandIn userStarted(temp.path() / "again", "two.log");
    control.reopenMail();
    EXPECT_EQ(ProcProcess::liveUserProcesses("Mail"), std::vector<pid_t>{userStarted.pid()});
    EXPECT_FALSE(control.remembered());
}

TEST(ProcMailControl, RemembersTheLongestRunningMailAndQuitsThemAll) {
    MailProcessLock lock;
    Subreaper reaper;
    TempDir temp;
    ProcMailControl control;
    MailStandIn first(temp.path() / "first", "one.log");
    std::this_thread::sleep_for(20ms); // start times are counted in clock ticks of 10 ms
    MailStandIn second(temp.path() / "second", "two.log");

    // Both Mails receive SIGTERM, but only the arguments of the one started first are remembered.
    EXPECT_TRUE(control.quitMail());
    ASSERT_TRUE(control.remembered());
    EXPECT_EQ(control.remembered()->arguments, first.arguments());
    EXPECT_EQ(first.waitForEnd(testing::eventLimit), SIGTERM);
    EXPECT_EQ(second.waitForEnd(testing::eventLimit), SIGTERM);
}

TEST(ProcMailControl, LeavesOtherProcessesAlone) {
    MailProcessLock lock;
    Subreaper reaper;
    TempDir temp;
    ProcMailControl control;
    MailStandIn mail(temp.path() / "mail", "x.log");
    // A process whose name only begins with "Mail".
    const fs::path mailerCopy = temp.path() / "Mailer";
    // This copy of sleep runs under the name Mailer, which begins with Mail but is not Mail, so
    // quitMail must leave it running.
    fs::copy_file("/bin/sleep", mailerCopy);
    pid_t other = -1;
    std::string arg0 = mailerCopy.string(), seconds = "30";
    char* argv[] = {arg0.data(), seconds.data(), nullptr};
    ASSERT_EQ(::posix_spawn(&other, mailerCopy.c_str(), nullptr, nullptr, argv, environ), 0);

    // Another user's Mail, where this test may start one.
    std::unique_ptr<NamedProcess> foreign;
    // Only root can start a process under another uid, so the foreign Mail is tested only when
    // running as root.
    if (::geteuid() == 0)
        foreign = std::make_unique<NamedProcess>("Mail", 65534, 65534);

    // Our only Mail is the stand-in, which is asked to quit.
    EXPECT_TRUE(control.quitMail());
    EXPECT_EQ(mail.waitForEnd(testing::eventLimit), SIGTERM);
    EXPECT_FALSE(ProcMailControl::isMailRunning()) << "another user's Mail does not count";
    // Once our Mail has ended and the other processes are left alone, a second quitMail finds
    // nothing to quit.
    EXPECT_FALSE(control.quitMail());
    // waitFor returning nullopt within 100 ms means the process is still alive, so it was not
    // signalled.
    EXPECT_EQ(Subreaper::waitFor(other, 100ms), std::nullopt) << "Mailer was signalled";
    if (foreign) {
        EXPECT_EQ(Subreaper::waitFor(foreign->pid(), 100ms), std::nullopt)
            << "another user's Mail was signalled";
    }
}

} // namespace
} // namespace corvanelle
