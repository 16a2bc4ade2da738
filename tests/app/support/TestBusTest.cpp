// The buses the tests start offer no service of the machine: the bus could otherwise start an
// installed daemon (a notification server, a file manager, the packaged application itself) in
// place of a stand-in that does not play it.
#include "tests/app/support/DesktopBus.h"

#include <QDBusConnectionInterface>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using testing::DesktopBus;

// The names the bus can start, sorted, one line each.
std::string activatableNames(const QDBusConnection& bus) {
    const QDBusReply<QStringList> names = bus.interface()->activatableServiceNames();
    if (!names.isValid())
        return "ListActivatableNames failed: " + names.error().message().toStdString();
    QStringList sorted = names.value();
    sorted.sort();
    return sorted.join('\n').toStdString();
}

// Only the bus itself can be started by name.
const std::string onlyTheBus = "org.freedesktop.DBus";

TEST(TestBus, TheTestServicesSessionStartsNoServiceOfTheMachine) {
    if (qgetenv("CORVANELLE_SERVICES_UP") != "1")
        GTEST_SKIP() << "reads the session of scripts/with-test-services: run under it";
    const QDBusConnection session = QDBusConnection::sessionBus();
    ASSERT_TRUE(session.isConnected()) << session.lastError().message().toStdString();
    EXPECT_EQ(activatableNames(session), onlyTheBus);
}

TEST(TestBus, APrivateDesktopBusStartsNoServiceOfTheMachine) {
    const DesktopBus bus({"notifications", "filemanager"});
    EXPECT_EQ(activatableNames(bus.connect("reader")), onlyTheBus);
}

} // namespace
} // namespace corvanelle
