/*
 * Tests ProcNameScan, which returns, in ascending order, the ids of this user's processes whose
 * name is exactly Mail by reading a /proc-like folder, and counts how many files each look reads.
 * FakeProc writes a stat and a status file per process into a temporary folder, so that cases can
 * change names, start times, owners and ids between looks. The last test points the scan at the
 * real /proc and gives it to a MailProcessWatcher, with 300 other processes running.
 */
#include "Corvanelle/linux/ProcNameScan.h"

#include "Corvanelle/watch/MailProcessWatcher.h"
#include "tests/app/support/EventLoop.h"
#include "tests/support/common/MailProcessLock.h"
#include "tests/support/common/MailStandIn.h"
#include "tests/support/common/ProcessCrowd.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <unistd.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A /proc of our own making: each process a folder with "stat" and "status".
class FakeProc {
public:
    // root is the folder handed to ProcNameScan in place of /proc.
    const fs::path& root() const { return temp_.path(); }
    void put(std::int32_t pid, const std::string& name, unsigned long long startTime,
             uid_t uid = ::getuid()) {
        const fs::path folder = root() / std::to_string(pid);
        fs::create_directories(folder);
        // The start time lands in field 22 of the stat line: the pid, the parenthesised name, the
        // state, eighteen numbers, then startTime. The name sits between parentheses even when it
        // holds blanks or parentheses itself.
        testing::writeBytes(folder / "stat", std::to_string(pid) + " (" + name +
                                                 ") S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 " +
                                                 std::to_string(startTime) + " 0 0\n");
        const std::string id = std::to_string(uid);
        // status carries the Name line and a Uid line that repeats the same uid four times, so the
        // owner check sees a single uid.
        testing::writeBytes(folder / "status", "Name:\t" + name + "\nUmask:\t0022\nUid:\t" + id + "\t" + id +
                                                   "\t" + id + "\t" + id + "\n");
    }
    // Removing the whole folder is how an ended process looks to the scan.
    void remove(std::int32_t pid) { fs::remove_all(root() / std::to_string(pid)); }

private:
    testing::TempDir temp_;
};

TEST(ProcNameScan, ReadsAProcessWhenNewAndOnceMoreOnlyWhileItsIdStaysListed) {
    FakeProc proc;
    for (std::int32_t pid = 1000; pid < 1300; ++pid)
        proc.put(pid, "worker", 100);
    ProcNameScan scan("Mail", proc.root());
    EXPECT_TRUE(scan().empty());
    // A new process that does not match costs one read, so 300 processes cost 300 reads on the
    // first look.
    EXPECT_EQ(scan.lastReads(), 300u) << "every process is new";
    EXPECT_TRUE(scan().empty());
    EXPECT_EQ(scan.lastReads(), 300u) << "read once more, in case it was between fork and exec";
    EXPECT_TRUE(scan().empty());
    // By the third look each id has been read twice already, so only the folder listing is done.
    EXPECT_EQ(scan.lastReads(), 0u) << "nothing new: only the ids are listed";

    proc.put(2000, "Mail", 500);
    EXPECT_EQ(scan(), std::vector<std::int32_t>{2000});
    // A new Mail costs two reads, its stat and its status.
    EXPECT_EQ(scan.lastReads(), 2u) << "the new Mail's stat and status";
    EXPECT_EQ(scan(), std::vector<std::int32_t>{2000});
    EXPECT_EQ(scan(), std::vector<std::int32_t>{2000});
    // A listed match is read again at every look (two reads), so an id reused by another program
    // is noticed.
    EXPECT_EQ(scan.lastReads(), 2u) << "a match is checked at every look";

    proc.remove(2000);
    EXPECT_TRUE(scan().empty());
    // Once the id leaves the listing it is forgotten and nothing is read.
    EXPECT_EQ(scan.lastReads(), 0u);
}

TEST(ProcNameScan, FollowsNamesIdsAndOwners) {
    struct Case {
        const char* name;
        // Each step changes the fake /proc, then looks; `expected` is what that look finds.
        std::vector<std::pair<std::function<void(FakeProc&)>, std::vector<std::int32_t>>> steps;
    };
    // A uid one above ours belongs to some other user.
    const uid_t other = ::getuid() + 1;
    // In the first case, a process read as launcher is read once more and found as Mail. In the
    // next two, a changed start time or a removed id makes the entry be read afresh. The last
    // cases show that another user's Mail, a longer name, and a name that only contains the
    // letters of Mail between parentheses never match.
    const std::vector<Case> cases = {
        {"a fork that execs Mail before the next look",
         {{[](FakeProc& p) { p.put(7, "launcher", 100); }, {}},
          {[](FakeProc& p) { p.put(7, "Mail", 100); }, {7}}}},
        {"an id reused by another program",
         {{[](FakeProc& p) { p.put(7, "Mail", 100); }, {7}},
          {[](FakeProc& p) { p.put(7, "Mail", 100); }, {7}},
          {[](FakeProc& p) { p.put(7, "editor", 300); }, {}}}},
        {"an id of another program reused by Mail between looks",
         {{[](FakeProc& p) { p.put(7, "editor", 100); }, {}},
          {[](FakeProc& p) { p.put(7, "editor", 100); }, {}},
          {[](FakeProc& p) { p.remove(7); }, {}},
          {[](FakeProc& p) { p.put(7, "Mail", 300); }, {7}}}},
        {"another user's Mail", {{[other](FakeProc& p) { p.put(7, "Mail", 100, other); }, {}}}},
        {"a longer name", {{[](FakeProc& p) { p.put(7, "Mailer", 100); }, {}}}},
        {"several, ascending",
         {{[](FakeProc& p) {
               // Ids are added out of order. Sorted as strings they would come out 200, 30, 4, so
               // the expected {4, 30, 200} shows numeric ascending order.
               p.put(30, "Mail", 1);
               p.put(4, "Mail", 2);
               p.put(200, "Mail", 3);
           },
           {4, 30, 200}}}},
        {"a name with blanks and parentheses", {{[](FakeProc& p) { p.put(7, "M) (ail", 100); }, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own fake /proc and a fresh scan, so nothing remembered carries over
        // from one case to the next.
        FakeProc proc;
        ProcNameScan scan("Mail", proc.root());
        for (const auto& [change, expected] : c.steps) {
            change(proc);
            EXPECT_EQ(scan(), expected);
        }
    }
}

TEST(ProcNameScan, MailsLaunchAndQuitAreSeenAmong300OtherProcesses) {
    testing::MailProcessLock lock;
    testing::ProcessCrowd crowd(300);
    ASSERT_EQ(crowd.size(), 300u);
    testing::TempDir temp;
    // With no folder given, the scan reads the real /proc and so finds the Mail started below.
    ProcNameScan scan("Mail");
    // The watcher is given the scan as its source of Mail ids, together with a 100 ms interval.
    MailProcessWatcher watcher([&] { return scan(); }, 100ms);
    QSignalSpy launched(&watcher, &MailProcessWatcher::mailLaunched);
    QSignalSpy quit(&watcher, &MailProcessWatcher::mailQuit);
    watcher.start();
    // Several looks pass first with no Mail, so any launch signal can only come from the Mail
    // started next.
    testing::spinFor(300ms);

    auto mail = std::make_unique<testing::MailStandIn>(temp.path() / "mail", "followed");
    EXPECT_TRUE(testing::spinUntil([&] { return launched.count() == 1; }));
    mail.reset(); // killed and reaped
    EXPECT_TRUE(testing::spinUntil([&] { return quit.count() == 1; }));
    // The extra 300 ms afterwards shows that no repeated launch or quit signal follows.
    testing::spinFor(300ms);
    EXPECT_EQ(launched.count(), 1);
    EXPECT_EQ(quit.count(), 1);
}

} // namespace
} // namespace corvanelle
