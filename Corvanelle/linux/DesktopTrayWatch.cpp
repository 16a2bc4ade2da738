/*
 * Decides which kind of tray host is available: a registered StatusNotifierWatcher wins over an
 * XEmbed tray, else none. Both sources call update, which recomputes the kind from
 * statusNotifierWatcher_ and the XEmbed selection and emits kindChanged only when the result
 * differs.
 */
#include "Corvanelle/linux/DesktopTrayWatch.h"

#include "Corvanelle/linux/XEmbedTraySelection.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

namespace corvanelle {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

DesktopTrayWatch::DesktopTrayWatch(QDBusConnection bus, QObject* parent)
    : TrayHostWatch(parent),
      watcher_(new QDBusServiceWatcher(watcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this)),
      xembed_(new XEmbedTraySelection(this)) {
    // Watched before asked, so that no change between the two is missed.
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                // An empty new owner means the watcher service left the bus.
                statusNotifierWatcher_ = !owner.isEmpty();
                update();
            });
    connect(xembed_, &XEmbedTraySelection::changed, this, &DesktopTrayWatch::update);
    // A disconnected bus counts as no watcher, and its interface is then not asked.
    statusNotifierWatcher_ = bus.isConnected() && bus.interface()->isServiceRegistered(watcherService);
    update();
}

DesktopTrayWatch::~DesktopTrayWatch() = default;

void DesktopTrayWatch::update() {
    const TrayHostKind kind = statusNotifierWatcher_ ? TrayHostKind::statusNotifier
                              : xembed_->present()   ? TrayHostKind::xembed
                                                     : TrayHostKind::none;
    if (kind == kind_)
        return;
    kind_ = kind;
    emit kindChanged(kind_);
}

} // namespace corvanelle
