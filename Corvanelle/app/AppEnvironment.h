#pragma once

#include "Corvanelle/app/EngineSetup.h"

#include <QString>
#include <string>

namespace corvanelle {

// The engine's settings for the running application: the user's home and app-data folder,
// the Secret Service, libcurl, this computer's names and the current user's Mail.
EngineSetup productionEngineSetup();

// The name the server shows for this computer: its host name, or "Linux computer" without one.
std::string deviceName(const QString& hostName);

} // namespace corvanelle
