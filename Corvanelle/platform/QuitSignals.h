#pragma once

namespace corvanelle {

// Makes the system's requests to end the process (on Linux SIGTERM, SIGINT and SIGHUP) quit
// the application's event loop in an orderly way. Call once, after the application object
// exists. Throws std::runtime_error when the requests cannot be caught.
void quitOnTerminationSignals();

} // namespace corvanelle
