#pragma once

#include "Corvanelle/linux/InstanceClaim.h"

#include <string>

namespace corvanelle {

// startOrHandOver() (LaunchEntry.h) waiting for a running instance by `clock`.
int startOrHandOver(const std::string& message, const InstanceClaim::Clock& clock);

} // namespace corvanelle
