#include "Corvanelle/watch/FolderWatcher.h"

#include "tests/app/support/EventLoop.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <fstream>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto debounce = 100ms;

void put(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// The kernel queues inotify's events within the calls that cause them: one pass of the event
// loop reads all of them (and starts the debounce), and no timer can fire before that pass
// ends. The cases act in between, so their verdict never depends on how fast the machine is.
void readQueuedEvents() {
    QCoreApplication::processEvents();
}

// A folder "sigs" with a file "a.sig" in it; the case picks which paths to watch.
struct Case {
    const char* name;
    std::vector<std::string> watched; // names under the test folder
    std::function<void(const fs::path& root, FolderWatcher&)> act;
    int changes;
    std::size_t watchesAfter; // paths being watched after the change (and re-watch)
    // Optional second act after the first change: it must be seen too.
    std::function<void(const fs::path& root)> then = nullptr;
};

// Waits until `changes` changes were told, then reads what else is queued: nothing more may
// be told or pending.
void expectChanges(const QSignalSpy& changed, const FolderWatcher& watcher, int changes) {
    if (changes > 0) {
        EXPECT_TRUE(testing::spinUntil([&] { return changed.count() >= changes; }));
    }
    readQueuedEvents();
    EXPECT_EQ(changed.count(), changes);
    EXPECT_FALSE(watcher.changePending());
}

TEST(FolderWatcher, SeesEachKindOfChangeOnceAndFollowsReplacedFiles) {
    const Case cases[] = {
        {"write",
         {"sigs/a.sig"},
         [](auto& root, auto&) { put(root / "sigs/a.sig", "new"); },
         1,
         1,
         [](auto& root) { put(root / "sigs/a.sig", "newer"); }},
        {"atomic replace",
         {"sigs/a.sig"},
         [](auto& root, auto&) {
             put(root / "a.tmp", "replacement");
             fs::rename(root / "a.tmp", root / "sigs/a.sig");
         },
         1,
         1,
         [](auto& root) { put(root / "sigs/a.sig", "written into the replacement"); }},
        {"unlink", {"sigs/a.sig"}, [](auto& root, auto&) { fs::remove(root / "sigs/a.sig"); }, 1, 0},
        {"entry added",
         {"sigs"},
         [](auto& root, auto&) { put(root / "sigs/b.sig", "b"); },
         1,
         1,
         [](auto& root) { put(root / "sigs/c.sig", "c"); }},
        {"entry removed", {"sigs"}, [](auto& root, auto&) { fs::remove(root / "sigs/a.sig"); }, 1, 1},
        {"folder deleted and re-created",
         {"sigs"},
         [](auto& root, auto&) {
             fs::remove_all(root / "sigs");
             fs::create_directory(root / "sigs");
         },
         1,
         1,
         [](auto& root) { put(root / "sigs/b.sig", "b"); }},
        {"a path that does not exist yet",
         {"sigs/new.sig", "sigs"},
         [](auto& root, auto&) { put(root / "sigs/new.sig", "now it does"); },
         1,
         2,
         [](auto& root) { put(root / "sigs/new.sig", "and it is watched"); }},
        {"events while muted",
         {"sigs", "sigs/a.sig"},
         [](auto& root, FolderWatcher& watcher) {
             watcher.muteFor(testing::eventLimit); // far longer than the writes take
             put(root / "sigs/a.sig", "our own write");
             put(root / "sigs/b.sig", "b");
             readQueuedEvents();
             watcher.muteFor(0ms); // the mute ends; the dropped events stay dropped
         },
         0,
         2},
        {"a burst",
         {"sigs", "sigs/a.sig"},
         [](auto& root, auto&) {
             for (int i = 0; i < 5; ++i) {
                 put(root / "sigs/a.sig", std::to_string(i));
                 put(root / ("sigs/" + std::to_string(i)), "x");
             }
         },
         1,
         2},
        {"re-watched before the debounce ends",
         {"sigs"},
         [](auto& root, FolderWatcher& watcher) {
             put(root / "sigs/b.sig", "b");
             readQueuedEvents();
             ASSERT_TRUE(watcher.changePending());
             watcher.watch(watcher.watched());
         },
         0,
         1},
        {"stopped before the debounce ends",
         {"sigs"},
         [](auto& root, FolderWatcher& watcher) {
             put(root / "sigs/b.sig", "b");
             readQueuedEvents();
             ASSERT_TRUE(watcher.changePending());
             watcher.stop();
         },
         0,
         0},
        {"nothing to watch", {}, [](auto& root, auto&) { put(root / "sigs/a.sig", "unseen"); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir temp;
        const fs::path root = temp.path();
        fs::create_directory(root / "sigs");
        put(root / "sigs/a.sig", "a");
        std::vector<fs::path> paths;
        for (const auto& name : c.watched)
            paths.push_back(root / name);

        FolderWatcher watcher(debounce);
        QSignalSpy changed(&watcher, &FolderWatcher::changed);
        watcher.watch(paths);
        EXPECT_EQ(watcher.watched(), paths);
        c.act(root, watcher);
        expectChanges(changed, watcher, c.changes);
        EXPECT_EQ(watcher.watched(), paths) << "every path is kept, also those not watched now";
        EXPECT_EQ(watcher.activeWatches(), c.watchesAfter);
        if (c.then) {
            c.then(root);
            SCOPED_TRACE("still followed after the change");
            expectChanges(changed, watcher, c.changes + 1);
        }
    }
}

std::size_t openDescriptors() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST(FolderWatcher, ReWatchingLeaksNoDescriptor) {
    testing::TempDir temp;
    fs::create_directory(temp.path() / "sigs");
    put(temp.path() / "sigs/a.sig", "a");
    const std::vector<fs::path> paths{temp.path() / "sigs", temp.path() / "sigs/a.sig",
                                      temp.path() / "missing"};
    {
        FolderWatcher watcher(1ms);
        watcher.watch(paths); // Qt's own descriptors for the event loop are made by now
        const std::size_t before = openDescriptors();
        for (int i = 0; i < 100; ++i)
            watcher.watch(paths);
        EXPECT_EQ(openDescriptors(), before);

        // And through the change path, which re-watches before it reports.
        QSignalSpy changed(&watcher, &FolderWatcher::changed);
        for (int i = 0; i < 20; ++i) {
            put(temp.path() / "sigs/a.sig", std::to_string(i));
            ASSERT_TRUE(testing::spinUntil([&] { return changed.count() == i + 1; }));
        }
        EXPECT_EQ(openDescriptors(), before);
        watcher.stop();
        EXPECT_EQ(openDescriptors(), before - 1) << "stop closes the one inotify descriptor";
    }
}

} // namespace
} // namespace corvanelle
