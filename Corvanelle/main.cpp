#include "Corvanelle/app/AppLifetime.h"
#include "Corvanelle/app/AppModel.h"
#include "Corvanelle/app/AppSetup.h"
#include "Corvanelle/platform/QuitSignals.h"

#include <QApplication>
#include <QSettings>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Corvanelle");
    QApplication::setApplicationName("Corvanelle");
    QApplication::setApplicationVersion(CORVANELLE_VERSION);
    QApplication::setQuitOnLastWindowClosed(false);
    corvanelle::quitOnTerminationSignals();

    QSettings settings;
    auto model = std::make_unique<corvanelle::AppModel>(corvanelle::productionAppSetup(), settings);
    model->start();
    return corvanelle::runUntilQuit(std::move(model), settings, std::chrono::seconds(10));
}
