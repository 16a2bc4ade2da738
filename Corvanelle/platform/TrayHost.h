#pragma once

#include <QObject>
#include <memory>

namespace corvanelle {

// The kind of tray the desktop offers for the item right now.
enum class TrayHostKind {
    none,           // no tray: the item cannot be shown
    statusNotifier, // a StatusNotifierWatcher on the session bus
    xembed,         // an X11 system tray (XEmbed) and no StatusNotifierWatcher
};

// The desktop's tray as it comes and goes while the application runs (a panel that starts after
// the application, restarts or quits). GUI thread only.
class TrayHostWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual TrayHostKind kind() const = 0;

signals:
    // kind() is now `kind`, another kind than before.
    void kindChanged(corvanelle::TrayHostKind kind);
};

// This platform's watch of the desktop's tray.
std::unique_ptr<TrayHostWatch> makeTrayHostWatch();

} // namespace corvanelle
