#include "Corvanelle/app/AppEnvironment.h"
#include "Corvanelle/app/AppModel.h"

#include <QApplication>
#include <QSettings>
#include <unistd.h>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Corvanelle");
    QApplication::setApplicationName("Corvanelle");
    QApplication::setQuitOnLastWindowClosed(false);

    QSettings settings;
    auto* model = new corvanelle::AppModel(corvanelle::productionEngineSetup(),
                                           corvanelle::makePlatformServices(), settings);
    model->start();
    const int code = QApplication::exec();
    if (!model->shutdown(std::chrono::seconds(10))) {
        // A server request still runs on the engine's thread: end without tearing it down.
        settings.sync();
        ::_exit(code);
    }
    delete model;
    return code;
}
