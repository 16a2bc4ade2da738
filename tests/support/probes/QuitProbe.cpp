// The application's start and quit path, as main() runs it, on a memory token store holding
// a device token, so that a test can quit it while a server request stalls:
//
//   corvanelle-quit-probe HOME STATE_FILE QUIT_WAIT_MS IDLE_TIMEOUT_S
//
// HOME holds Mail's folders; STATE_FILE is a connected "helper.json"; a server that says
// nothing fails a request after IDLE_TIMEOUT_S. SIGTERM quits.
#include "Corvanelle/app/AppLifetime.h"
#include "Corvanelle/app/AppModel.h"
#include "Corvanelle/platform/QuitSignals.h"
#include "CorvanelleHelperKit/linux/CurlTransport.h"
#include "tests/support/server/MemoryTokenStore.h"
#include "tests/support/server/SyncEngineHarness.h"

#include <QCoreApplication>
#include <QSettings>
#include <chrono>
#include <cstdio>
#include <string>

using namespace corvanelle;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: corvanelle-quit-probe HOME STATE_FILE QUIT_WAIT_MS IDLE_TIMEOUT_S\n");
        return 2;
    }
    quitOnTerminationSignals();
    const std::filesystem::path home = argv[1];
    auto tokens = std::make_shared<MemoryTokenStore>();
    tokens->write(testing::deviceToken);
    CurlTransport::Options options;
    options.idleTimeout = std::chrono::seconds(std::stoi(argv[4]));
    EngineSetup engine{SignatureInstaller(StoreLocator(home), home / "installed.json", "1"),
                       tokens,
                       std::make_shared<CurlTransport>(options),
                       argv[2],
                       "1.0",
                       "Debian 12",
                       "laptop",
                       [] { return false; },
                       [] { return std::chrono::system_clock::now(); }};
    QSettings settings(QString::fromStdString((home / "settings.ini").string()), QSettings::IniFormat);
    auto model = std::make_unique<AppModel>(
        AppSetup{std::move(engine), {}, {}, [] { return std::vector<std::int32_t>{}; }, nullptr}, settings);
    model->start();
    return runUntilQuit(std::move(model), settings, std::chrono::milliseconds(std::stoi(argv[3])));
}
