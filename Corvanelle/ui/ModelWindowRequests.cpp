#include "Corvanelle/ui/ModelWindowRequests.h"

#include "Corvanelle/app/AppModel.h"
#include "Corvanelle/platform/SingleInstance.h"
#include "Corvanelle/ui/MainWindow.h"

#include <QWidget>
#include <memory>

namespace corvanelle {

void followModelRequests(AppModel& model, MainWindow& window) {
    QObject::connect(&model, &AppModel::showMainWindowRequested, &window,
                     [&window] { window.showMainWindow(); });
    QObject::connect(&model, &AppModel::activateRequested, &window, [&window] {
        if (QWidget* shown = window.window()) {
            shown->raise();
            shown->activateWindow();
        }
    });
    QObject::connect(&model, &AppModel::linkReceived, &window,
                     [&window](const QString& link, const QString&) { window.showMainWindow(link); });
}

void handleLaunchMessage(AppModel& model, MainWindow& window, const QString& message) {
    // The login item started while the application runs already: nobody asked for anything.
    if (message == SingleInstance::loginMessage())
        return;
    if (model.handleURL(message))
        return;
    if (message == SingleInstance::reopenMessage() || message.trimmed().isEmpty()) {
        model.clearConnectError();
        window.showMainWindow();
        return;
    }
    // Something was given that is no personal link: the connect page shows it with the
    // message the link field gives for the same text, so the start is never silent. It is no
    // link, so nothing is sent anywhere.
    model.connectWithLink(message);
    window.showMainWindow(message);
}

void showStartWindow(AppModel& model, MainWindow& window, const QString& message) {
    if (message != SingleInstance::loginMessage()) {
        window.showMainWindow();
        return;
    }
    const auto decide = [&model, &window] {
        if (!(model.engine().state.isConnected() && model.setupDone()))
            window.showMainWindow();
    };
    if (model.loaded()) {
        decide();
        return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(&model, &AppModel::operationFinished, &window,
                             [once, decide](EngineWorker::Operation operation) {
                                 if (operation != EngineWorker::Operation::load)
                                     return;
                                 QObject::disconnect(*once);
                                 decide();
                             });
}

} // namespace corvanelle
