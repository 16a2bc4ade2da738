// A stand-in for the desktop's D-Bus services on a private bus, for the application's tests.
//
//   corvanelle-desktop-standin --bus ADDRESS [--log FILE] [ROLE...]
//
// Plays each named role (see StandInRole.h), none for a bus that offers nothing, and logs
// every call. Prints "ready" on a line of its own once every role has taken its place
// (control calls go to the name org.corvanelle.test.Desktop); runs until it is terminated.
#include "tests/support/desktop/StandInRole.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

using namespace corvanelle::testing;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const std::map<QString, std::function<std::unique_ptr<StandInRole>()>> known{
        {"filemanager", makeFileManagerRole},
        {"logind", makeLogindRole},
        {"notifications", makeNotificationsRole},
        {"secrets", makeSecretsRole},
        {"unlock-prompt", makeUnlockPromptRole},
        {"watcher", makeStatusNotifierWatcherRole},
    };

    QString address;
    QString logPath;
    QStringList roleNames;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--bus" && i + 1 < arguments.size())
            address = arguments[++i];
        else if (arguments[i] == "--log" && i + 1 < arguments.size())
            logPath = arguments[++i];
        else
            roleNames << arguments[i];
    }
    if (address.isEmpty()) {
        std::fprintf(stderr, "usage: corvanelle-desktop-standin --bus ADDRESS [--log FILE] [ROLE...]\n");
        return 2;
    }

    QDBusConnection bus = QDBusConnection::connectToBus(address, "standin");
    if (!bus.isConnected()) {
        std::fprintf(stderr, "cannot connect to the bus %s\n", qPrintable(address));
        return 1;
    }
    CallLog log(logPath);
    std::vector<std::unique_ptr<StandInRole>> roles;
    for (const QString& name : roleNames) {
        const auto maker = known.find(name);
        if (maker == known.end()) {
            std::fprintf(stderr, "unknown role %s\n", qPrintable(name));
            return 2;
        }
        roles.push_back(maker->second());
        if (!roles.back()->install(bus, log))
            return 1;
    }
    // Where tests send their control calls.
    if (!bus.registerService("org.corvanelle.test.Desktop")) {
        std::fprintf(stderr, "cannot take org.corvanelle.test.Desktop\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
