#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace corvanelle {

// Tells when the current user's Mail starts or ends, by looking at its processes at a fixed
// interval (there is no unprivileged process-event interface). GUI thread only.
class MailProcessWatcher : public QObject {
    Q_OBJECT
public:
    // The ids of the Mail processes to follow; the product lists the current user's only.
    using Lister = std::function<std::vector<std::int32_t>()>;

    MailProcessWatcher(Lister list, std::chrono::milliseconds interval, QObject* parent = nullptr);

    // Takes the processes running now as known (no signal for them) and looks again at every
    // interval.
    void start();
    // Looks now.
    void poll();

signals:
    // A Mail process appeared that was not there at the last look.
    void mailLaunched();
    // A Mail process seen at the last look has ended.
    void mailQuit();

private:
    Lister list_;
    QTimer timer_;
    std::set<std::int32_t> known_;
};

} // namespace corvanelle
