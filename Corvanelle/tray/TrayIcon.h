#pragma once

#include "Corvanelle/tray/TrayMenuModel.h"

#include <QObject>
#include <memory>

class QMenu;
class QPoint;
namespace corvanelle {

class TrayItem;

// The tray item: its icon follows the status, its menu is built from trayMenuItems(). Shown
// only while wanted and a tray exists. Every request of the desktop for the menu opens it, at
// the point the desktop gave, else at the pointer. GUI thread only.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop offers a tray to show the item in.
    static bool available();

    void update(const TrayMenuState& state);
    void setWanted(bool wanted);
    bool isVisible() const;
    const std::vector<TrayMenuItem>& items() const { return items_; }
    QMenu* menu() const { return menu_.get(); }
    // Opens the menu at `at` (global), as a click on the item does; a point off every screen
    // is moved onto the nearest one.
    void openMenu(const QPoint& at);

signals:
    // An item of the menu was chosen.
    void chosen(const corvanelle::TrayMenuItem& item);
    // The menu is about to open (the model refreshes its copied fields).
    void opening();

private:
    void rebuild();
    void addItems(QMenu& menu, const std::vector<TrayMenuItem>& items);

    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<TrayItem> item_;
    std::vector<TrayMenuItem> items_;
    QString symbol_;
    bool wanted_ = false;
};

} // namespace corvanelle
