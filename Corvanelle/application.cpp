// corvanelle-app: the application, which a start of `corvanelle` that serves starts and waits for
// until it serves (main.cpp); the launch order. Started by hand it claims the single instance
// itself.
#include "Corvanelle/app/AppLifetime.h"
#include "Corvanelle/app/AppModel.h"
#include "Corvanelle/app/AppMover.h"
#include "Corvanelle/app/AppSetup.h"
#include "Corvanelle/app/LaunchInbox.h"
#include "Corvanelle/app/LaunchMessage.h"
#include "Corvanelle/app/Updater.h"
#include "Corvanelle/linux/AppImageMove.h"
#include "Corvanelle/linux/DesktopLog.h"
#include "Corvanelle/linux/DetachedLaunch.h"
#include "Corvanelle/platform/DesktopActivation.h"
#include "Corvanelle/platform/DesktopIdentity.h"
#include "Corvanelle/platform/QuitSignals.h"
#include "Corvanelle/platform/SessionBus.h"
#include "Corvanelle/platform/SingleInstance.h"
#include "Corvanelle/tray/TrayController.h"
#include "Corvanelle/ui/AppModelWindowSource.h"
#include "Corvanelle/ui/MainWindow.h"
#include "Corvanelle/ui/ModelWindowRequests.h"
#include "CorvanelleCore/files/UniqueFd.h"

#include <QApplication>
#include <QIcon>
#include <QSettings>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>

using namespace corvanelle;

namespace {

// Hands a link that waited during a run that moved the application to the moved copy, once
// that serves. Gives up after a few seconds; the link is never written anywhere.
void handOver(const QString& link) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        try {
            if (makeSingleInstance()->claim(link) == SingleInstance::Claim::forwarded)
                return;
        } catch (const SingleInstanceError&) {
            return;
        }
        // The new copy has not taken the lock yet (the instance made here let go of it again).
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// The instance and message `corvanelle` handed over; else this start's own, claimed here. None:
// the message went to the running instance.
std::optional<HandedOverStart> claimStart(int argc, char** argv) {
    const QString ownMessage = QString::fromStdString(takeLaunchMessage(argc, argv));
    if (auto handedOver = takeHandedOverStart())
        return handedOver;
    auto instance = makeSingleInstance();
    if (instance->claim(ownMessage) == SingleInstance::Claim::forwarded)
        return std::nullopt;
    return HandedOverStart{std::move(instance), ownMessage, {}};
}

} // namespace

int main(int argc, char** argv) {
    settleSessionBus();
    std::unique_ptr<SingleInstance> instance;
    QString message;
    std::function<void()> announceServing;
    try {
        auto start = claimStart(argc, argv);
        if (!start)
            return 0;
        instance = std::move(start->instance);
        message = start->message;
        announceServing = start->announceServing ? start->announceServing : [] {};
    } catch (const SingleInstanceError& error) {
        std::fprintf(stderr, "corvanelle: %s\n", error.what());
        return 1;
    }

    // No command-line options are read: Qt gets only the program's name.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QApplication::setOrganizationName("Corvanelle");
    QApplication::setApplicationName("Corvanelle");
    QApplication::setApplicationVersion(CORVANELLE_VERSION);
    // Ties the windows to the desktop entry: Wayland's app id. On X11 the entry's
    // StartupWMClass names the class Qt gives them, the application's name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(desktopIdentity::id));
    QApplication::setWindowIcon(QIcon(":/corvanelle.svg"));
    QApplication::setQuitOnLastWindowClosed(false);
    quitOnTerminationSignals();

    LaunchInbox inbox;
    inbox.receive(message);
    // The desktop's own way in: started by it, the request that started this run is its message.
    auto desktop = makeDesktopActivation();
    QObject::connect(instance.get(), &SingleInstance::messageReceived, &application, [&](const QString& received) {
        if (!desktop || !desktop->takeStartMessage(received))
            inbox.receive(received);
    });
    try {
        instance->listen();
    } catch (const SingleInstanceError& error) {
        std::fprintf(stderr, "corvanelle: %s\n", error.what());
        return 1;
    }
    // Quitting: later starts find no socket and wait for the lock, which goes with the process.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, instance.get(),
                     [&instance] { instance->stopListening(); });
    QObject::connect(desktop.get(), &DesktopActivation::messageReceived, &application,
                     [&](const QString& received) { inbox.receive(received); });
    // The start that waits for this application ends once it is reachable both ways: at its
    // socket and, where there is a session bus, under its name there.
    QObject::connect(desktop.get(), &DesktopActivation::nameRequested, &application,
                     [&announceServing] { announceServing(); });
    if (!desktop->listen())
        announceServing();
    desktop->awaitStartRequest(std::chrono::seconds(2));

    QSettings settings;
    AppSetup setup = productionAppSetup();
    const bool loginItemAvailable = setup.platform.loginItem != nullptr;
    auto model = std::make_unique<AppModel>(std::move(setup), settings);
    Updater updater;

    if (const auto moved = moveIfNeeded(appMoverSetup(), settings)) {
        instance->release();
        desktop.reset();
        try {
            // The copy outlives the start that reads our output until we serve.
            const UniqueFd log(
                DesktopLog::open(DesktopLog::journalSocket, "corvanelle", DesktopLog::infoPriority));
            launchDetached(*moved, {moved->string()}, {}, log.get());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "corvanelle: cannot start %s: %s\n", moved->c_str(), error.what());
            return 1;
        }
        if (inbox.pending())
            handOver(*inbox.pending());
        announceServing(); // the moved copy serves in its place
        return 0;
    }

    // The model's own pointer for the views; the model itself ends in runUntilQuit().
    AppModel* const appModel = model.get();
    appModel->start();
    updater.setController(makeUpdateController());

    AppModelWindowSource source(*appModel);
    source.setLoginItemAvailable(loginItemAvailable);
    MainWindow window(source);
    followModelRequests(*appModel, window);

    TrayController tray(*appModel, window);
    tray.showAvailabilityIn(source);

    const auto handle = [&](const QString& received) { handleLaunchMessage(*appModel, window, received); };
    if (const auto waiting = inbox.launch(handle))
        handle(*waiting);
    else
        showStartWindow(*appModel, window, message);

    return runUntilQuit(std::move(model), settings, std::chrono::seconds(10));
}
