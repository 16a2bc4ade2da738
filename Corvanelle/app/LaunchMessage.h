#pragma once

#include "Corvanelle/platform/LaunchEntry.h"

#include <string>

namespace corvanelle {

// What this start asks of the application: the link it was given (`corvanelle [URL]`; any
// further argument is ignored), or reopenMessage without one. Wipes every argument after the
// program's name in place, since other users can read a command line and a link carries a
// token. Call it first thing in main(); it needs no Qt.
std::string takeLaunchMessage(int argc, char** argv);

} // namespace corvanelle
