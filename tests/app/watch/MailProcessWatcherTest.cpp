/*
 * Checks MailProcessWatcher, which calls a supplied function for the current process ids, compares
 * each result with the previous look, and emits mailLaunched for new ids and mailQuit for ids that
 * have gone.
 */
#include "Corvanelle/watch/MailProcessWatcher.h"

#include "tests/app/support/EventLoop.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

TEST(MailProcessWatcher, TellsLaunchesAndQuitsAgainstTheLastLook) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> atStart;
        std::vector<std::int32_t> next;
        int launched;
        int quit;
    };
    const Case cases[] = {
        {"already running at start", {7}, {7}, 0, 0},
        {"launched", {}, {7}, 1, 0},
        {"quit", {7}, {}, 0, 1},
        {"a second instance", {7}, {7, 9}, 1, 0},
        {"one of two quits", {7, 9}, {9}, 0, 1},
        {"replaced by a new instance", {7}, {8}, 1, 1},
        {"nothing", {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int32_t> processes = c.atStart;
        // An interval of an hour keeps the timer out of the case, so only the explicit polls below
        // count.
        MailProcessWatcher watcher([&] { return processes; }, std::chrono::hours(1));
        QSignalSpy launched(&watcher, &MailProcessWatcher::mailLaunched);
        QSignalSpy quit(&watcher, &MailProcessWatcher::mailQuit);
        watcher.start();
        watcher.poll();
        processes = c.next;
        // A second poll on an unchanged list must stay silent, so each change is told once; the
        // replaced case gives one launch and one quit, so ids are compared, not counts.
        watcher.poll();
        watcher.poll();
        EXPECT_EQ(launched.count(), c.launched);
        EXPECT_EQ(quit.count(), c.quit);
    }
}

TEST(MailProcessWatcher, LooksAgainAtEveryInterval) {
    std::vector<std::int32_t> processes;
    // Here the timer alone must run the poll that sees the new id.
    MailProcessWatcher watcher([&] { return processes; }, std::chrono::milliseconds(20));
    QSignalSpy launched(&watcher, &MailProcessWatcher::mailLaunched);
    watcher.start();
    processes = {7};
    EXPECT_TRUE(testing::spinUntil([&] { return launched.count() == 1; }));
}

} // namespace
} // namespace corvanelle
