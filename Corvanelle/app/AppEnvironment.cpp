/*
 * Builds the engine and application settings for the running program from the real platform: the
 * user's home folder, Mail's process and build, the keychain token store, the curl transport and
 * this computer's names. The AppSetup adds the platform services and default timings on top of the
 * engine setup.
 */
#include "Corvanelle/app/AppEnvironment.h"

#include "Corvanelle/app/AppSetup.h"
#include "CorvanelleCore/store/MailProcess.h"
#include "CorvanelleHelperKit/engine/HelperPaths.h"
#include "CorvanelleHelperKit/linux/CurlTransport.h"
#include "CorvanelleHelperKit/linux/KeychainTokenStore.h"

#include <QDir>
#include <QSysInfo>
#include <chrono>

namespace corvanelle {

namespace {

// The identifier the token's keychain item is filed under.
constexpr const char* keychainService = "app.corvanelle.Corvanelle";
// Written into the signature file when Mail's own build cannot be read (always, on Linux).
constexpr const char* defaultMailBuild = "3901.200.71.1.16";

} // namespace

std::string deviceName(const QString& hostName) {
    // An empty host name maps to the fixed fallback text, so the server always gets a non-empty
    // name.
    return hostName.isEmpty() ? std::string("Linux computer") : hostName.toStdString();
}

EngineSetup productionEngineSetup() {
    const std::filesystem::path home = QDir::homePath().toStdString();
    SignatureInstaller installer(StoreLocator(home), HelperPaths::installedURL(),
                                 MailProcess::mailBuild().value_or(defaultMailBuild));
    return EngineSetup{
        std::move(installer),
        std::make_shared<KeychainTokenStore>(keychainService, "device-token"),
        std::make_shared<CurlTransport>(),
        HelperPaths::stateURL(),
        CORVANELLE_VERSION,
        QSysInfo::prettyProductName().toStdString(),
        deviceName(QSysInfo::machineHostName()),
        [] { return MailProcess::isMailRunning(); },
        [] { return std::chrono::system_clock::now(); },
    };
}

AppSetup productionAppSetup() {
    return AppSetup{productionEngineSetup(), makePlatformServices(), AppTiming{},
                    makeMailProcessLister(), nullptr};
}

} // namespace corvanelle
