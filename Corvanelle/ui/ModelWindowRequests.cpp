#include "Corvanelle/ui/ModelWindowRequests.h"

#include "Corvanelle/app/AppModel.h"
#include "Corvanelle/ui/MainWindow.h"

#include <QWidget>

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

} // namespace corvanelle
