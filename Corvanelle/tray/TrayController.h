#pragma once

#include "Corvanelle/tray/TrayIcon.h"

#include <QObject>

namespace corvanelle {

class AppModel;
class AppModelWindowSource;
class MainWindow;

// Keeps the tray item in step with the model (status, version, busy, account hint, "show in
// system tray") and runs its menu's commands on the model and the main window. Both outlive the
// controller. Opening the menu refreshes the model.
class TrayController : public QObject {
    Q_OBJECT
public:
    TrayController(AppModel& model, MainWindow& window, QObject* parent = nullptr);

    const TrayIcon& icon() const { return icon_; }
    // Has `source`, which outlives the controller, tell the windows whether a tray exists now
    // and whenever that changes ("Show in system tray" follows it).
    void showAvailabilityIn(AppModelWindowSource& source);
    // What choosing `item` in the menu does.
    void run(const TrayMenuItem& item);

private:
    void follow();

    AppModel& model_;
    MainWindow& window_;
    TrayIcon icon_;
};

} // namespace corvanelle
