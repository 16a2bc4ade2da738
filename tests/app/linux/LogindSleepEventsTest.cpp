/*
 * Checks that LogindSleepEvents emits woke only when the bus peer registered as logind sends
 * PrepareForSleep(false). The same signal from any other connection is ignored, and so is the
 * going-to-sleep signal. It also checks that the object reports it is not listening when the bus
 * cannot be reached.
 */
#include "Corvanelle/linux/LogindSleepEvents.h"

#include "tests/app/support/DesktopBus.h"
#include "tests/app/support/EventLoop.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;

TEST(LogindSleepEvents, WakesOnlyOnLogindsOwnEndOfSleep) {
    testing::DesktopBus bus({"logind"});
    LogindSleepEvents events(bus.connect("app"));
    ASSERT_TRUE(events.listening());
    QSignalSpy woke(&events, &SleepEvents::woke);

    // Another client on the bus sends the same signal: not logind, so not believed.
    QDBusConnection impostor = bus.connect("impostor");
    QDBusMessage forged =
        QDBusMessage::createSignal(LogindSleepEvents::path, LogindSleepEvents::interface, "PrepareForSleep");
    // This is the same false argument that wakes the listener when logind sends it below, so only
    // the sender tells the two apart.
    forged << false;
    ASSERT_TRUE(impostor.send(forged));

    bus.control("logind", "PrepareForSleep", {true});
    testing::spinFor(200ms);
    EXPECT_EQ(woke.count(), 0) << "going to sleep, and the forged wake";

    bus.control("logind", "PrepareForSleep", {false});
    ASSERT_TRUE(testing::spinUntil([&] { return woke.count() == 1; }));
    // Spinning on after the first wake gives any duplicate or late wake time to arrive before the
    // count is checked again.
    testing::spinFor(200ms);
    EXPECT_EQ(woke.count(), 1);
    EXPECT_EQ(bus.log(), (QStringList{"logind: ready", "logind: PrepareForSleep(true)",
                                      "logind: PrepareForSleep(false)"}));
}

TEST(LogindSleepEvents, NoBusNoEvents) {
    LogindSleepEvents events(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "nowhere"));
    EXPECT_FALSE(events.listening());
    QDBusConnection::disconnectFromBus("nowhere");
}

} // namespace
} // namespace corvanelle
