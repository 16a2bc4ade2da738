#pragma once

#include "Corvanelle/app/AppTiming.h"
#include "Corvanelle/app/EngineSetup.h"
#include "Corvanelle/platform/PlatformServices.h"
#include "Corvanelle/watch/MailProcessWatcher.h"

#include <functional>

namespace corvanelle {

// What the application model is built from.
struct AppSetup {
    EngineSetup engine;
    PlatformServices platform;
    AppTiming timing;
    // The current user's Mail processes.
    MailProcessWatcher::Lister mailProcesses;
    // Whether Mail's local store may be listed; none: asked of the installer's store locator
    // (a missing store counts as access). Tests set it, as root can list every folder.
    std::function<bool()> localStoreReadable;
};

// The running application's setup: see productionEngineSetup() and makePlatformServices().
AppSetup productionAppSetup();

} // namespace corvanelle
