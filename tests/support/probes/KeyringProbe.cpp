// The real model and the real keyring store, as a process of its own, so that libsecret and the
// model's D-Bus calls talk to the session bus its environment names:
//
//   corvanelle-keyring-probe LIMIT_S
//     Builds the model on a temporary home with the fake server scripted to register, connects
//     with a personal link to it and waits at most LIMIT_S seconds for the connect to end.
//     Prints the connect page's error ("connected" when there is none, "still connecting" when
//     the limit ran out), then "register requests: <n>".
//   corvanelle-keyring-probe read|remove
//     One call of the keyring store; prints "none", "token" or the error's reason and text
//     ("unavailable: ..."), or "removed".
//   corvanelle-keyring-probe leave|quit
//     The same connect, with the model asking the keyring to unlock (the desktop's side); once
//     it waits for the keyring it prints "waiting" and reads a line from standard input (sent
//     when the test has seen the prompt shown); then `leave` cancels the connect and prints "left: <busy>,
//     <error or none>", `quit` ends the model as quitting does and prints "engine stopped:
//     <true|false>" (false: its thread was still held). Then "register requests: <n>".
// Exits 0.
#include "Corvanelle/linux/SecretServiceKeyring.h"
#include "CorvanelleCore/util/Uuid.h"
#include "CorvanelleHelperKit/linux/KeychainTokenStore.h"
#include "tests/app/support/AppModelHarness.h"
#include "tests/app/support/EventLoop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <cstdio>
#include <poll.h>
#include <string>
#include <unistd.h>

using namespace corvanelle;

namespace {

std::shared_ptr<KeychainTokenStore> newStore() {
    return std::make_shared<KeychainTokenStore>("corvanelle.test." + newUuid(), "device-token");
}

const char* reasonName(TokenStoreError::Reason reason) {
    switch (reason) {
    case TokenStoreError::Reason::unavailable:
        return "unavailable";
    case TokenStoreError::Reason::locked:
        return "locked";
    case TokenStoreError::Reason::refused:
        break;
    }
    return "refused";
}

// A line (or the end) has come on standard input.
bool inputReady() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return ::poll(&input, 1, 0) > 0;
}

int storeCall(const std::string& mode) {
    const auto store = newStore();
    if (mode == "remove") {
        store->remove();
        std::printf("removed\n");
        return 0;
    }
    try {
        std::printf("%s\n", store->read() ? "token" : "none");
    } catch (const TokenStoreError& error) {
        std::printf("%s: %s\n", reasonName(error.reason()), error.what());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvanelle-keyring-probe LIMIT_S|read|remove|leave|quit\n");
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "read" || mode == "remove")
        return storeCall(mode);
    const bool waits = mode == "leave" || mode == "quit";

    testing::AppModelHarness h;
    h.tokenStore = newStore();
    if (waits)
        h.keyring = std::make_unique<SecretServiceKeyring>(QDBusConnection::sessionBus());
    h.scriptRegistration();
    AppModel& model = h.build(std::nullopt, false);

    model.connectWithLink(QString::fromStdString(h.server.baseURL() + h.personLink()));
    if (waits) {
        if (!testing::spinUntil([&] { return model.waitingForKeyring(); })) {
            std::printf("never waited for the keyring\n");
            return 0;
        }
        std::printf("waiting\n");
        std::fflush(stdout);
        testing::spinUntil(inputReady);
        if (mode == "leave") {
            const bool left = model.cancelConnect();
            std::printf("left: %s, %s\n", left && !model.busy() ? "not busy" : "busy",
                        qPrintable(model.connectError().value_or("none")));
        } else {
            const bool stopped = model.shutdown(testing::eventLimit);
            std::printf("engine stopped: %s\n", stopped ? "true" : "false");
        }
        std::printf("register requests: %zu\n", h.requests(testing::registerPath).size());
        std::fflush(stdout);
        std::_Exit(0); // the keyring's prompt is left to the person, as the application leaves it
    }
    const bool ended =
        testing::spinUntil([&] { return !model.busy(); }, std::chrono::seconds(std::stoi(mode)));
    const QString outcome = !ended ? QString("still connecting") : model.connectError().value_or("connected");
    std::printf("%s\nregister requests: %zu\n", qPrintable(outcome),
                h.requests(testing::registerPath).size());
    std::fflush(stdout);
    if (!ended)
        std::_Exit(0); // a store call that never returned holds the engine's thread: no waiting
    return 0;
}
