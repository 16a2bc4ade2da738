// corvanelle [URL]: the one running application of this user. A later start hands its link (or
// the wish to see the window) to the running one and ends at once, so that the link spends as
// little time as possible on a command line.
#include "Corvanelle/app/AppLifetime.h"
#include "Corvanelle/app/AppModel.h"
#include "Corvanelle/app/AppMover.h"
#include "Corvanelle/app/AppSetup.h"
#include "Corvanelle/app/LaunchInbox.h"
#include "Corvanelle/app/LaunchMessage.h"
#include "Corvanelle/app/Updater.h"
#include "Corvanelle/linux/AppImageMove.h"
#include "Corvanelle/linux/DetachedLaunch.h"
#include "Corvanelle/platform/QuitSignals.h"
#include "Corvanelle/platform/SingleInstance.h"
#include "Corvanelle/tray/TrayController.h"
#include "Corvanelle/ui/AppModelWindowSource.h"
#include "Corvanelle/ui/MainWindow.h"
#include "Corvanelle/ui/ModelWindowRequests.h"

#include <QApplication>
#include <QIcon>
#include <QSettings>
#include <cstdio>
#include <thread>
#include <utility>

using namespace corvanelle;

namespace {

// Hands a link that waited during a run that moved the application to the moved copy, once
// that serves. Gives up after a few seconds; the link is never written anywhere.
void handOver(SingleInstance& instance, const QString& link) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        try {
            if (instance.claim(link) == SingleInstance::Claim::forwarded)
                return;
        } catch (const SingleInstanceError&) {
            return;
        }
        // The new copy has not taken the lock yet.
        instance.release();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

int main(int argc, char** argv) {
    const QString message = takeLaunchMessage(argc, argv);
    std::unique_ptr<SingleInstance> instance;
    try {
        instance = makeSingleInstance();
        if (instance->claim(message) == SingleInstance::Claim::forwarded)
            return 0;
    } catch (const SingleInstanceError& error) {
        std::fprintf(stderr, "corvanelle: %s\n", error.what());
        return 1;
    }

    // No command-line options are read: Qt gets only the program's name.
    int qtArgc = 1;
    // The signature preview's web engine shares its GL context with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(qtArgc, argv);
    QApplication::setOrganizationName("Corvanelle");
    QApplication::setApplicationName("Corvanelle");
    QApplication::setApplicationVersion(CORVANELLE_VERSION);
    QApplication::setWindowIcon(QIcon(":/corvanelle.svg"));
    QApplication::setQuitOnLastWindowClosed(false);
    quitOnTerminationSignals();

    LaunchInbox inbox;
    inbox.receive(message);
    QObject::connect(instance.get(), &SingleInstance::messageReceived, &application,
                     [&](const QString& received) { inbox.receive(received); });
    try {
        instance->listen();
    } catch (const SingleInstanceError& error) {
        std::fprintf(stderr, "corvanelle: %s\n", error.what());
        return 1;
    }

    QSettings settings;
    AppSetup setup = productionAppSetup();
    const bool loginItemAvailable = setup.platform.loginItem != nullptr;
    auto model = std::make_unique<AppModel>(std::move(setup), settings);
    Updater updater;

    if (const auto moved = moveIfNeeded(appMoverSetup(), settings)) {
        instance->release();
        try {
            launchDetached(*moved, {moved->string()});
        } catch (const std::exception& error) {
            std::fprintf(stderr, "corvanelle: cannot start %s: %s\n", moved->c_str(), error.what());
            return 1;
        }
        if (inbox.pending())
            handOver(*instance, *inbox.pending());
        return 0;
    }

    // The model's own pointer for the views; the model itself ends in runUntilQuit().
    AppModel* const appModel = model.get();
    appModel->start();
    updater.setController(makeUpdateController());

    AppModelWindowSource source(*appModel);
    source.setMenuBarAvailable(TrayIcon::available());
    source.setLoginItemAvailable(loginItemAvailable);
    MainWindow window(source);
    followModelRequests(*appModel, window);

    TrayController tray(*appModel, window);

    const auto handle = [&](const QString& received) { handleLaunchMessage(*appModel, window, received); };
    if (const auto waiting = inbox.launch(handle))
        handle(*waiting);
    else
        showStartWindow(*appModel, window);

    return runUntilQuit(std::move(model), settings, std::chrono::seconds(10));
}
