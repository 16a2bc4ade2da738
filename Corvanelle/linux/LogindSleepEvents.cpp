/*
 * Subscribes to logind's PrepareForSleep signal and turns its false argument, the wake, into
 * woke().
 */
#include "Corvanelle/linux/LogindSleepEvents.h"

namespace corvanelle {

LogindSleepEvents::LogindSleepEvents(QDBusConnection bus, QObject* parent) : SleepEvents(parent) {
    // Without a connection nothing is subscribed and listening_ stays false.
    if (bus.isConnected())
        listening_ =
            bus.connect(service, path, interface, "PrepareForSleep", this, SLOT(prepareForSleep(bool)));
}

void LogindSleepEvents::prepareForSleep(bool sleeping) {
    // True announces the coming sleep, which is ignored.
    if (!sleeping)
        emit woke();
}

} // namespace corvanelle
