/*
 * Keeps the tray icon in step with the model and carries menu choices back to it. trayState()
 * copies what the menu shows out of the model, and follow() pushes that copy and the "show in
 * system tray" wish into the icon on each model signal that can change them. run() turns a chosen
 * entry into model calls, and some of them also show the main window. Opening the menu makes the
 * model refresh, and that refresh in turn reaches follow() through those signals.
 */
#include "Corvanelle/tray/TrayController.h"

#include "Corvanelle/app/AppModel.h"
#include "Corvanelle/ui/AppModelWindowSource.h"
#include "Corvanelle/ui/MainWindow.h"

namespace corvanelle {

namespace {

TrayMenuState trayState(const AppModel& model) {
    TrayMenuState state;
    state.status = model.status();
    // Without an installed signature the version stays empty and the menu shows none.
    if (model.engine().installed)
        state.version = model.engine().installed->version;
    state.connected = model.engine().state.isConnected();
    state.busy = model.busy();
    state.accessFolder = QString::fromStdString(model.fullDiskAccessFolder().blocked.string());
    // A copy, so that the model's mail accounts can join it for the hint without touching the
    // model's own snapshot.
    EngineSnapshot engine = model.engine();
    engine.mailAccounts = model.mailAccounts();
    state.hint = AccountHintText::make(engine);
    return state;
}

} // namespace

TrayController::TrayController(AppModel& model, MainWindow& window, QObject* parent)
    : QObject(parent), model_(model), window_(window) {
    // Called once before the connections, so the icon starts with the model's state and wish as
    // they are now, not only after the first change.
    follow();
    for (auto changed : {&AppModel::statusChanged, &AppModel::busyChanged, &AppModel::showInMenuBarChanged,
                         &AppModel::accessFolderChanged, &AppModel::mailAccountsChanged})
        connect(&model_, changed, this, &TrayController::follow);
    // The installed version shows in the menu and changes with each operation.
    connect(&model_, &AppModel::operationFinished, this, &TrayController::follow);
    // Either the QMenu about to show or a host that draws the menu itself leads here.
    connect(&icon_, &TrayIcon::opening, &model_, &AppModel::refresh);
    connect(&icon_, &TrayIcon::chosen, this, &TrayController::run);
}

void TrayController::follow() {
    icon_.update(trayState(model_));
    icon_.setWanted(model_.showInMenuBar());
}

void TrayController::showAvailabilityIn(AppModelWindowSource& source) {
    source.setMenuBarAvailable(icon_.available());
    connect(&icon_, &TrayIcon::availableChanged, &source, &AppModelWindowSource::setMenuBarAvailable);
}

// Commands that carry no status action are handled by the first switch. Only statusAction falls
// through to the second, which reads `action` unchecked, so such an item must carry one;
// trayMenuItems() always sets it together with that command.
void TrayController::run(const TrayMenuItem& item) {
    using Action = StatusPresentation::Action;
    switch (item.command) {
    case TrayMenuItem::Command::none:
        return;
    case TrayMenuItem::Command::openMainWindow:
        window_.showMainWindow();
        return;
    case TrayMenuItem::Command::checkNow:
        model_.checkNow();
        return;
    case TrayMenuItem::Command::chooseAccount:
        model_.chooseAccount(item.account);
        return;
    case TrayMenuItem::Command::openAccess:
        // No settings pane here: the window names the folder that must be readable.
        model_.openFullDiskAccessSettings();
        window_.showMainWindow();
        return;
    case TrayMenuItem::Command::statusAction:
        break;
    }
    switch (*item.action) {
    case Action::setup:
        // A menu closes when chosen: the setup flow shows in the main window.
        model_.setSetupDone(false);
        window_.showMainWindow();
        return;
    case Action::quitMail:
        model_.quitMailAndInstall();
        return;
    case Action::restore:
        model_.repair();
        return;
    case Action::openSettings:
        model_.openFullDiskAccessSettings();
        window_.showMainWindow();
        return;
    case Action::retry:
        model_.checkNow();
        return;
    case Action::unlockKeyring:
        model_.unlockKeyring();
        return;
    }
}

} // namespace corvanelle
