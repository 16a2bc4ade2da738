/*
 * Adapts the application model to the windows. The constructor turns each model operation into an
 * entry of actions_ and hooks every change signal of the model to scheduleChanged. state() reads
 * the model's fields afresh on each call. scheduleChanged folds any number of change signals in
 * one event loop turn into a single changed(), emitted on the next turn. A refused disconnect does
 * not go through state at all but opens an explanation dialog at once.
 */
#include "Corvanelle/ui/AppModelWindowSource.h"

#include "Corvanelle/app/AppModel.h"
#include "Corvanelle/ui/DisconnectDialog.h"

#include <QApplication>
#include <QTimer>

namespace corvanelle {

AppModelWindowSource::AppModelWindowSource(AppModel& model, QObject* parent)
    : WindowSource(parent), model_(model) {
    // The lambdas capture the model by pointer; they stay valid because the model outlives the
    // source, as the header requires.
    AppModel* m = &model_;
    actions_.refresh = [m] { m->refresh(); };
    actions_.connect = [m](const QString& link) { m->connectWithLink(link); };
    actions_.checkNow = [m] { m->checkNow(); };
    actions_.cancelConnect = [m] { m->cancelConnect(); };
    actions_.unlockKeyring = [m] { m->unlockKeyring(); };
    actions_.chooseAccount = [m](const QString& email) { m->chooseAccount(email); };
    actions_.repair = [m] { m->repair(); };
    actions_.quitMailAndInstall = [m] { m->quitMailAndInstall(); };
    actions_.openFullDiskAccessSettings = [m] { m->openFullDiskAccessSettings(); };
    actions_.startFullDiskAccessPoll = [m] { m->startFullDiskAccessPoll(); };
    // A refused change leaves the model's field as it was, so no change signal comes: the
    // window is drawn again all the same, and the switch snaps back to the real state.
    actions_.setLaunchAtLogin = [this, m](bool on) {
        m->setLaunchAtLogin(on);
        scheduleChanged();
    };
    actions_.setShowInMenuBar = [m](bool on) { m->setShowInMenuBar(on); };
    actions_.setSetupDone = [m](bool done) { m->setSetupDone(done); };
    actions_.setFdaSkipped = [m](bool skipped) { m->setFdaSkipped(skipped); };
    actions_.disconnect = [m](bool remove) { m->disconnect(remove); };
    // Quitting goes straight to the application rather than through the model.
    actions_.quit = [] { QCoreApplication::quit(); };

    for (const auto signal :
         {&AppModel::statusChanged, &AppModel::lastCheckChanged, &AppModel::busyChanged,
          &AppModel::hasFullDiskAccessChanged, &AppModel::launchAtLoginChanged,
          &AppModel::connectErrorChanged, &AppModel::fdaSkippedChanged, &AppModel::setupDoneChanged,
          &AppModel::showInMenuBarChanged, &AppModel::mailAccountsChanged, &AppModel::accessFolderChanged,
          &AppModel::waitingForKeyringChanged})
        connect(&model_, signal, this, &AppModelWindowSource::scheduleChanged);
    // The engine's snapshot (names, signature, assignment) changes with every operation.
    connect(&model_, &AppModel::operationFinished, this, &AppModelWindowSource::scheduleChanged);
    // The dialog is parented to whatever window is active when the signal arrives, and runs
    // modally from inside the signal's handler.
    connect(&model_, &AppModel::disconnectFailed, this,
            [] { DisconnectDialog::explainRefusal(QApplication::activeWindow()); });
}

WindowState AppModelWindowSource::state() const {
    WindowState state;
    state.engine = model_.engine();
    // Status and Mail's account list come from the model's current fields, replacing the ones in
    // the engine's last snapshot.
    state.engine.status = model_.status();
    state.engine.mailAccounts = model_.mailAccounts();
    state.lastCheck = model_.lastCheck();
    state.busy = model_.busy();
    state.hasFullDiskAccess = model_.hasFullDiskAccess();
    // Only the blocked folder's path is kept, as plain text.
    state.accessFolder = QString::fromStdString(model_.fullDiskAccessFolder().blocked.string());
    state.launchAtLogin = model_.launchAtLogin();
    state.loginItemAvailable = loginItemAvailable_;
    state.connectError = model_.connectError();
    state.waitingForKeyring = model_.waitingForKeyring();
    state.setupDone = model_.setupDone();
    state.showInMenuBar = model_.showInMenuBar();
    state.menuBarAvailable = menuBarAvailable_;
    state.firstName = model_.firstName();
    state.appVersion = AppModel::appVersion();
    return state;
}

TimePoint AppModelWindowSource::now() const {
    return std::chrono::system_clock::now();
}

void AppModelWindowSource::setMenuBarAvailable(bool available) {
    menuBarAvailable_ = available;
    scheduleChanged();
}

void AppModelWindowSource::setLoginItemAvailable(bool available) {
    loginItemAvailable_ = available;
    scheduleChanged();
}

void AppModelWindowSource::scheduleChanged() {
    // While a timer is already queued, further changes add nothing; for example, statusChanged and
    // busyChanged in the same turn give one changed().
    if (changePending_)
        return;
    changePending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before emitting, so a change made by a slot of changed() queues a fresh
        // notification.
        changePending_ = false;
        emit changed();
    });
}

} // namespace corvanelle
