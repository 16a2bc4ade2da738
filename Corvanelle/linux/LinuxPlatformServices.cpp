/*
 * Builds the Linux platform services. Sleep events come from the system bus, while notifications,
 * folder opening and the keyring use the session bus. The login item comes from the XDG autostart
 * entry, and Mail control reads /proc. Each service is created here and owned by the returned
 * PlatformServices.
 */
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
#include <QtDebug>

namespace corvanelle {

PlatformServices makePlatformServices() {
    PlatformServices services;
    services.sleepEvents = std::make_unique<LogindSleepEvents>(QDBusConnection::systemBus());
    // "lastNotified" sits beside the application's other settings (the default QSettings).
    services.notifier = std::make_unique<StatusNotifier>(
        std::make_unique<FreedesktopNotifications>(QDBusConnection::sessionBus()),
        std::make_unique<QSettings>());
    auto loginItem = std::make_unique<XdgAutostartEntry>(XdgAutostartEntry::defaultEntryFile(),
                                                         XdgAutostartEntry::runningExecutable());
    // A failed renewal of an outdated login item is only logged; the item is still installed and
    // startup goes on.
    try {
        loginItem->renewOutdated();
    } catch (const LoginItemError& error) {
        qWarning().noquote() << "Corvanelle: login item change failed:" << error.what();
    }
    services.loginItem = std::move(loginItem);
    services.mailControl = std::make_unique<ProcMailControl>();
    services.folderOpener = std::make_unique<FileManagerFolderOpener>(QDBusConnection::sessionBus());
    services.keyring = std::make_unique<SecretServiceKeyring>(QDBusConnection::sessionBus());
    return services;
}

std::function<std::vector<std::int32_t>()> makeMailProcessLister() {
    // Held by a shared pointer, so the std::function stays copyable and all its copies share one
    // scan object.
    return [scan = std::make_shared<ProcNameScan>("Mail")] { return (*scan)(); };
}

} // namespace corvanelle
