#include "Corvanelle/linux/StatusNotifierItem.h"
#include "Corvanelle/platform/SystemTrayItem.h"

#include <QDBusConnectionInterface>

namespace corvanelle {

std::unique_ptr<TrayItem> makeTrayItem(QMenu& menu) {
    // A tray that takes StatusNotifierItems gets one of ours, which hears where the host wants
    // the menu; an XEmbed tray gets Qt's item. Asked once, as Qt's own choice is.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() &&
        bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")))
        return std::make_unique<StatusNotifierItem>(bus, menu);
    return std::make_unique<SystemTrayItem>(menu);
}

} // namespace corvanelle
