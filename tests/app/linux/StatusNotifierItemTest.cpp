#include "Corvanelle/linux/StatusNotifierItem.h"

#include "tests/app/support/DesktopBus.h"
#include "tests/app/support/EventLoop.h"

#include <QDBusConnectionInterface>
#include <QMenu>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using testing::spinUntil;

// Shown, the item holds its name on the bus and the tray host knows it by that name; hidden, it
// gives the name up, which takes it out of the tray (the watcher drops an item whose name has
// no owner); shown again, it comes back under the same name.
TEST(StatusNotifierItem, HoldsItsNameOnTheBusOnlyWhileShown) {
    testing::DesktopBus bus({"watcher"});
    QMenu menu;
    menu.addAction(QStringLiteral("Open Corvanelle…"));
    StatusNotifierItem item(bus.connect(QStringLiteral("item")), menu);
    QDBusConnection host = bus.connect(QStringLiteral("host"));
    QString service;
    const auto registered = [&] {
        int count = 0;
        for (const QString& line : bus.log())
            if (line.startsWith(QStringLiteral("watcher: RegisterStatusNotifierItem("))) {
                service = line.section('(', 1).section(')', 0, 0);
                ++count;
            }
        return count;
    };
    const auto owned = [&] {
        return !service.isEmpty() && host.interface()->isServiceRegistered(service).value();
    };
    for (int shown = 1; shown <= 2; ++shown) {
        SCOPED_TRACE(shown);
        item.setVisible(true);
        ASSERT_TRUE(spinUntil([&] { return registered() == shown; })) << bus.log().join('\n').toStdString();
        EXPECT_TRUE(spinUntil(owned));
        item.setVisible(false);
        EXPECT_TRUE(spinUntil([&] { return !owned(); })) << service.toStdString() << " is still on the bus";
    }
}

} // namespace
} // namespace corvanelle
