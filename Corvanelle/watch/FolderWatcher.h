#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace corvanelle {

// Tells that something changed among a few files and folders (the installed signature's),
// through inotify. Bursts merge into one changed() a debounce after the last event; before it
// is emitted every path is watched anew, so a file replaced by another one (which ends the old
// file's watch) is still followed. Events while muted are dropped. GUI thread only; nothing
// here throws, and a path that cannot be watched is skipped silently.
class FolderWatcher : public QObject {
    Q_OBJECT
public:
    explicit FolderWatcher(std::chrono::milliseconds debounce, QObject* parent = nullptr);
    ~FolderWatcher() override;

    // Watches exactly these paths from now on (folders for their entries, files for their
    // contents); a pending change is dropped.
    void watch(const std::vector<std::filesystem::path>& paths);
    // Watches nothing; a pending change is dropped. The paths are kept for a later re-watch.
    void stop();
    // Drops every event that arrives within `time` from now (on the steady clock).
    void muteFor(std::chrono::milliseconds time);

    // The paths of the last watch(), also those that could not be watched.
    const std::vector<std::filesystem::path>& watched() const { return watched_; }
    // How many of them are being watched now.
    std::size_t activeWatches() const { return activeWatches_; }
    bool changePending() const { return pending_.isActive(); }

signals:
    void changed();

private:
    void readEvents();
    void eventArrived();
    void closeInotify();

    std::chrono::milliseconds debounce_;
    std::vector<std::filesystem::path> watched_;
    std::size_t activeWatches_ = 0;
    int inotify_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer pending_;
    QDeadlineTimer mutedUntil_; // expired: not muted
};

} // namespace corvanelle
