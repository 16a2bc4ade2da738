#pragma once

#include "Corvanelle/linux/TrayDBusTypes.h"
#include "Corvanelle/platform/TrayItem.h"

#include <QDBusConnection>
#include <QIcon>

class QDBusServiceWatcher;

namespace corvanelle {

class DBusMenuExporter;
class StatusNotifierItemAdaptor;

// The tray item as a StatusNotifierItem of our own on `bus`, with its menu offered as dbusmenu.
// Unlike Qt's, it hears where the host wants the menu: Activate, SecondaryActivate and
// ContextMenu all ask for it, at the host's x, y when the host gives them (0, 0 counts as not
// given; a point with one coordinate 0 is on the screen's edge). Shown, it holds a name of its own on the bus
// and registers it with the StatusNotifierWatcher, again whenever a watcher starts; hidden, it gives the name
// up, which takes it out of the tray. Calls on the bus are asynchronous.
class StatusNotifierItem final : public TrayItem {
    Q_OBJECT
public:
    StatusNotifierItem(QDBusConnection bus, QMenu& menu);
    ~StatusNotifierItem() override;

    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    void setVisible(bool visible) override;
    bool isVisible() const override { return visible_; }

    // What the item tells the host.
    const QString& iconName() const { return iconName_; }
    const TrayIconPixmaps& iconPixmaps() const { return iconPixmaps_; }
    const QString& toolTip() const { return toolTip_; }
    // A request of the host for the menu, at its x, y.
    void requestMenu(int x, int y);

private:
    void claimName();
    void registerWithWatcher();

    QDBusConnection bus_;
    const QString service_;
    DBusMenuExporter* menu_;
    StatusNotifierItemAdaptor* adaptor_;
    QDBusServiceWatcher* watcher_;
    QString iconName_;
    TrayIconPixmaps iconPixmaps_;
    QString toolTip_;
    bool visible_ = false;
    // The name is ours (a request answered yes and not given up since).
    bool named_ = false;
    bool exported_ = false;
};

} // namespace corvanelle
