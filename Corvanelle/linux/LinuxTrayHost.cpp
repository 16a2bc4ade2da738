#include "Corvanelle/linux/DesktopTrayWatch.h"
#include "Corvanelle/linux/StatusNotifierItem.h"
#include "Corvanelle/platform/SystemTrayItem.h"

namespace corvanelle {

std::unique_ptr<TrayHostWatch> makeTrayHostWatch() {
    return std::make_unique<DesktopTrayWatch>(QDBusConnection::sessionBus());
}

std::unique_ptr<TrayItem> makeTrayItem(TrayHostKind kind, QMenu& menu) {
    // A StatusNotifierItem of our own hears where the host wants the menu; an XEmbed tray gets
    // Qt's item.
    switch (kind) {
    case TrayHostKind::statusNotifier:
        return std::make_unique<StatusNotifierItem>(QDBusConnection::sessionBus(), menu);
    case TrayHostKind::xembed:
        return std::make_unique<SystemTrayItem>(menu);
    case TrayHostKind::none:
        break;
    }
    return nullptr;
}

} // namespace corvanelle
