#pragma once

#include "Corvanelle/app/AppModel.h"

#include <QSettings>
#include <chrono>
#include <memory>

namespace corvanelle {

// Runs the event loop until the application quits, then ends the model: no new engine
// operation is taken, the running one gets up to `bound` to finish, the engine's thread is
// stopped. When the operation outlasts the bound (a server that says nothing), the process
// ends at once instead, so that no thread is torn down while it runs. Returns the exit code.
int runUntilQuit(std::unique_ptr<AppModel> model, QSettings& settings, std::chrono::milliseconds bound);

} // namespace corvanelle
