#include "Corvanelle/linux/FileManagerFolderOpener.h"
#include "Corvanelle/linux/FreedesktopNotifications.h"
#include "Corvanelle/linux/LogindSleepEvents.h"
#include "Corvanelle/linux/ProcMailControl.h"
#include "Corvanelle/linux/ProcNameScan.h"
#include "Corvanelle/linux/SecretServiceKeyring.h"
#include "Corvanelle/linux/XdgAutostartEntry.h"
#include "Corvanelle/platform/PlatformServices.h"
#include "Corvanelle/platform/StatusNotifier.h"

#include <QSettings>

namespace corvanelle {

PlatformServices makePlatformServices() {
    PlatformServices services;
    services.sleepEvents = std::make_unique<LogindSleepEvents>(QDBusConnection::systemBus());
    // "lastNotified" sits beside the application's other settings (the default QSettings).
    services.notifier = std::make_unique<StatusNotifier>(
        std::make_unique<FreedesktopNotifications>(QDBusConnection::sessionBus()),
        std::make_unique<QSettings>());
    services.loginItem = std::make_unique<XdgAutostartEntry>(XdgAutostartEntry::defaultEntryFile(),
                                                             XdgAutostartEntry::runningExecutable());
    services.mailControl = std::make_unique<ProcMailControl>();
    services.folderOpener = std::make_unique<FileManagerFolderOpener>(QDBusConnection::sessionBus());
    services.keyring = std::make_unique<SecretServiceKeyring>(QDBusConnection::sessionBus());
    return services;
}

std::function<std::vector<std::int32_t>()> makeMailProcessLister() {
    return [scan = std::make_shared<ProcNameScan>("Mail")] { return (*scan)(); };
}

} // namespace corvanelle
