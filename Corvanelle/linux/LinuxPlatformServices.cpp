#include "Corvanelle/linux/LogindSleepEvents.h"
#include "Corvanelle/linux/ProcMailControl.h"
#include "Corvanelle/linux/XdgAutostartEntry.h"
#include "Corvanelle/platform/PlatformServices.h"

namespace corvanelle {

PlatformServices makePlatformServices() {
    PlatformServices services;
    services.sleepEvents = std::make_unique<LogindSleepEvents>(QDBusConnection::systemBus());
    services.loginItem = std::make_unique<XdgAutostartEntry>(XdgAutostartEntry::defaultEntryFile(),
                                                             XdgAutostartEntry::runningExecutable());
    services.mailControl = std::make_unique<ProcMailControl>();
    return services;
}

} // namespace corvanelle
