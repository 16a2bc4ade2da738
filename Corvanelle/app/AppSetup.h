#pragma once

#include "Corvanelle/app/AppTiming.h"
#include "Corvanelle/app/EngineSetup.h"
#include "Corvanelle/platform/PlatformServices.h"
#include "Corvanelle/watch/MailProcessWatcher.h"

namespace corvanelle {

// What the application model is built from.
struct AppSetup {
    EngineSetup engine;
    PlatformServices platform;
    AppTiming timing;
    // The current user's Mail processes.
    MailProcessWatcher::Lister mailProcesses;
};

// The running application's setup: see productionEngineSetup() and makePlatformServices().
AppSetup productionAppSetup();

} // namespace corvanelle
