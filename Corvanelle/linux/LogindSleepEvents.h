#pragma once

#include "Corvanelle/platform/SleepEvents.h"

#include <QDBusConnection>

namespace corvanelle {

// Wake from sleep as logind announces it: PrepareForSleep(false) on the bus, accepted only
// from the connection that owns logind's name (Qt matches the signal's sender against the
// name's current owner). No bus, no event.
class LogindSleepEvents : public SleepEvents {
    Q_OBJECT
public:
    static constexpr const char* service = "org.freedesktop.login1";
    static constexpr const char* path = "/org/freedesktop/login1";
    static constexpr const char* interface = "org.freedesktop.login1.Manager";

    // `bus`: the system bus in the product, a private bus in tests.
    explicit LogindSleepEvents(QDBusConnection bus, QObject* parent = nullptr);

    // Whether the signal is subscribed to.
    bool listening() const { return listening_; }

private slots:
    void prepareForSleep(bool sleeping);

private:
    bool listening_ = false;
};

} // namespace corvanelle
