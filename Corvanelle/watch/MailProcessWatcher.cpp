/*
 * Calls a process lister on a QTimer and compares each listing with the previous one, to report
 * Mail processes that appeared or ended.
 */
#include "Corvanelle/watch/MailProcessWatcher.h"

#include <algorithm>

namespace corvanelle {

MailProcessWatcher::MailProcessWatcher(Lister list, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), list_(std::move(list)) {
    timer_.setInterval(interval);
    connect(&timer_, &QTimer::timeout, this, &MailProcessWatcher::poll);
}

void MailProcessWatcher::start() {
    const auto ids = list_();
    known_ = std::set<std::int32_t>(ids.begin(), ids.end());
    timer_.start();
}

// Both signals can fire from one look: known {10, 11} and now {11, 12} give mailQuit() and then
// mailLaunched().
void MailProcessWatcher::poll() {
    const auto ids = list_();
    std::set<std::int32_t> now(ids.begin(), ids.end());
    const bool ended = std::any_of(known_.begin(), known_.end(), [&](auto id) { return !now.count(id); });
    const bool started = std::any_of(now.begin(), now.end(), [&](auto id) { return !known_.count(id); });
    known_ = std::move(now);
    if (ended)
        emit mailQuit();
    if (started)
        emit mailLaunched();
}

} // namespace corvanelle
