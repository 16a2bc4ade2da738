// A connect through the real model and the real keyring store, as a process of its own, so
// that libsecret talks to the session bus its environment names:
//
//   corvanelle-keyring-probe LIMIT_S
//
// Builds the model on a temporary home with the fake server scripted to register, connects
// with a personal link to it and waits at most LIMIT_S seconds for the connect to end. Prints
// the connect page's error ("connected" when there is none, "still connecting" when the limit
// ran out), then "register requests: <n>"; exits 0.
#include "CorvanelleCore/util/Uuid.h"
#include "CorvanelleHelperKit/linux/KeychainTokenStore.h"
#include "tests/app/support/AppModelHarness.h"
#include "tests/app/support/EventLoop.h"

#include <QCoreApplication>
#include <cstdio>
#include <string>

using namespace corvanelle;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvanelle-keyring-probe LIMIT_S\n");
        return 2;
    }
    testing::AppModelHarness h;
    h.tokenStore = std::make_shared<KeychainTokenStore>("corvanelle.test." + newUuid(), "device-token");
    h.scriptRegistration();
    AppModel& model = h.build(std::nullopt, false);

    model.connectWithLink(QString::fromStdString(h.server.baseURL() + h.personLink()));
    const bool ended =
        testing::spinUntil([&] { return !model.busy(); }, std::chrono::seconds(std::stoi(argv[1])));
    const QString outcome = !ended ? QString("still connecting") : model.connectError().value_or("connected");
    std::printf("%s\nregister requests: %zu\n", qPrintable(outcome),
                h.requests(testing::registerPath).size());
    std::fflush(stdout);
    if (!ended)
        std::_Exit(0); // a store call that never returned holds the engine's thread: no waiting
    return 0;
}
