#pragma once

#include "Corvanelle/app/EngineSetup.h"

namespace corvanelle {

// The engine's settings for the running application: the user's home and app-data folder,
// the Secret Service, libcurl, this computer's names and the current user's Mail.
EngineSetup productionEngineSetup();

} // namespace corvanelle
