#pragma once

#include "Corvanelle/platform/TrayHost.h"

#include <QDBusConnection>

class QDBusServiceWatcher;

namespace corvanelle {

class XEmbedTraySelection;

// The desktop's tray on Linux: a StatusNotifierWatcher on `bus` where one runs (our own
// StatusNotifierItem goes there), else an XEmbed tray on the display (Qt's icon goes there),
// followed while the application runs. The watcher is asked for once, synchronously, at the
// start; after that its owner changes are heard.
class DesktopTrayWatch final : public TrayHostWatch {
    Q_OBJECT
public:
    explicit DesktopTrayWatch(QDBusConnection bus, QObject* parent = nullptr);
    ~DesktopTrayWatch() override;

    TrayHostKind kind() const override { return kind_; }

private:
    void update();

    QDBusServiceWatcher* watcher_;
    XEmbedTraySelection* xembed_;
    bool statusNotifierWatcher_ = false;
    TrayHostKind kind_ = TrayHostKind::none;
};

} // namespace corvanelle
