// The application's single-instance start as a process of its own:
//
//   corvanelle-instance-probe FOLDER [MESSAGE]
//
// Claims the instance in FOLDER with MESSAGE (the reopen message without one), wiping it from
// the command line as the application does. Forwarded: exits 0. Serving: prints
// "serving <MESSAGE>", then "message <text>" for every message taken, until it is killed.
// Neither: the error on standard error, exit 1.
#include "Corvanelle/app/LaunchMessage.h"
#include "Corvanelle/linux/LinuxSingleInstance.h"

#include <QCoreApplication>
#include <cstdio>

using namespace corvanelle;

namespace {

void say(const char* what, const QString& text) {
    std::printf("%s %s\n", what, qPrintable(text));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvanelle-instance-probe FOLDER [MESSAGE]\n");
        return 2;
    }
    // The folder stands where the program's name stands for the application.
    const QString message = QString::fromStdString(takeLaunchMessage(argc - 1, argv + 1));
    LinuxSingleInstance instance(InstancePlace::inFolder(argv[1]));
    try {
        if (instance.claim(message) == SingleInstance::Claim::forwarded)
            return 0;
        QCoreApplication application(argc, argv);
        instance.listen();
        QObject::connect(&instance, &SingleInstance::messageReceived,
                         [](const QString& text) { say("message", text); });
        say("serving", message);
        return QCoreApplication::exec();
    } catch (const SingleInstanceError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
