#pragma once

#include "Corvanelle/platform/TrayHost.h"
#include "Corvanelle/tray/TrayMenuModel.h"

#include <QIcon>
#include <QObject>
#include <memory>

class QMenu;
class QPoint;
namespace corvanelle {

class TrayItem;

// The tray item: its icon follows the status, its menu is built from trayMenuItems(). Shown
// only while wanted and a tray exists, and it follows the desktop's tray while the application
// runs: a tray that appears later, or goes and comes back, gets the item. Every request of the
// desktop for the menu opens it beside the panel at the point the desktop gave, else at the
// pointer. GUI thread only.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    // On this platform's watch of the desktop's tray.
    explicit TrayIcon(QObject* parent = nullptr);
    TrayIcon(std::unique_ptr<TrayHostWatch> host, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop offers a tray to show the item in now.
    bool available() const;
    void update(const TrayMenuState& state);
    void setWanted(bool wanted);
    bool isVisible() const;
    const std::vector<TrayMenuItem>& items() const { return items_; }
    QMenu* menu() const { return menu_.get(); }
    // Opens the menu for a request at `at` (global), as a click on the item does: beside the
    // panel there; a point off every screen is moved onto the nearest one.
    void openMenu(const QPoint& at);

signals:
    // An item of the menu was chosen.
    void chosen(const corvanelle::TrayMenuItem& item);
    // The menu is about to open (the model refreshes its copied fields).
    void opening();
    // available() changed.
    void availableChanged(bool available);

private:
    void followHost(TrayHostKind kind);
    void showItem();
    void rebuild();
    void addItems(QMenu& menu, const std::vector<TrayMenuItem>& items);

    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<TrayHostWatch> host_;
    std::unique_ptr<TrayItem> item_;
    // The kind of tray `item_` was made for.
    TrayHostKind itemKind_ = TrayHostKind::none;
    std::vector<TrayMenuItem> items_;
    QString symbol_;
    QIcon image_;
    bool wanted_ = false;
    // available() as availableChanged() last told it.
    bool announced_ = false;
};

} // namespace corvanelle
