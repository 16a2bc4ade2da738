/*
 * Watches a list of files and folders with one inotify instance and turns each burst of kernel
 * events into a single changed() signal. watch() opens a fresh instance, adds a watch for each
 * path that stat accepts, and hands the descriptor to a QSocketNotifier. readEvents() drains it,
 * and eventArrived() restarts the single-shot pending_ timer unless the watcher is muted. When the
 * timer fires, every path is watched again before changed() is emitted. closeInotify() is the one
 * teardown, shared by stop(), watch() and the destructor.
 */
#include "Corvanelle/watch/FolderWatcher.h"

#include <QSocketNotifier>
#include <cerrno>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvanelle {

namespace {

constexpr std::uint32_t folderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t fileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

FolderWatcher::FolderWatcher(std::chrono::milliseconds debounce, QObject* parent)
    : QObject(parent), debounce_(debounce) {
    pending_.setSingleShot(true);
    connect(&pending_, &QTimer::timeout, this, [this] {
        // The list is copied because watch() reassigns watched_ from its argument. changed()
        // follows even when no path could be watched again.
        watch(std::vector(watched_)); // a replaced file is a new inode: follow it
        emit changed();
    });
}

FolderWatcher::~FolderWatcher() {
    closeInotify();
}

void FolderWatcher::closeInotify() {
    // Dropping the notifier first means it is never left watching a descriptor that is already
    // closed.
    notifier_.reset();
    if (inotify_ >= 0)
        ::close(inotify_);
    inotify_ = -1;
    activeWatches_ = 0;
}

void FolderWatcher::stop() {
    closeInotify();
    pending_.stop();
}

void FolderWatcher::watch(const std::vector<std::filesystem::path>& paths) {
    stop();
    watched_ = paths;
    // A new instance for every watch: events of the old watches cannot leak into the new ones.
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0)
        return;
    for (const auto& path : paths) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            continue;
        const std::uint32_t mask = (S_ISDIR(info.st_mode) ? folderEvents : fileEvents) | IN_DONT_FOLLOW;
        if (::inotify_add_watch(inotify_, path.c_str(), mask) >= 0)
            ++activeWatches_;
    }
    // With no watch added, the instance is closed and no notifier is made, but watched_ keeps the
    // paths.
    if (activeWatches_ == 0) {
        closeInotify();
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(inotify_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
}

void FolderWatcher::muteFor(std::chrono::milliseconds time) {
    mutedUntil_ = QDeadlineTimer(time);
}

void FolderWatcher::readEvents() {
    // Every event counts, also IN_IGNORED (the watch ended), IN_Q_OVERFLOW and IN_UNMOUNT;
    // which path fired does not matter.
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    for (;;) {
        // The descriptor is non-blocking, so reads repeat until it is empty, and the bytes are
        // thrown away unparsed.
        const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (any)
        eventArrived();
}

void FolderWatcher::eventArrived() {
    if (!mutedUntil_.hasExpired())
        return;
    // Restarting the timer pushes the signal back: with a 200 ms debounce, events at 0 ms and 150
    // ms give one changed() at 350 ms.
    pending_.start(debounce_);
}

} // namespace corvanelle
