#pragma once

#include "Corvanelle/platform/LaunchEntry.h"

#include <string>

namespace corvanelle {

// What this start asks of the application: the link it was given (`corvanelle [URL]`; any
// further argument is ignored), or reopenMessage without one. Wipes every argument after the
// program's name in place, since other users can read a command line and a link carries a
// token. Call it first thing in main(); it needs no Qt.
std::string takeLaunchMessage(int argc, char** argv);

// What a start of `corvanelle` asks for. An argument that begins with "-" is an option: the
// first one decides, and the other arguments are then not read (autostartOption launches with
// loginMessage); otherwise, as takeLaunchMessage().
struct LaunchRequest {
    enum class Kind { launch, help, version, unknownOption };
    Kind kind = Kind::launch;
    // launch: the message for the application; unknownOption: the option as given.
    std::string text;
};
// Wipes the arguments as takeLaunchMessage() does.
LaunchRequest takeLaunchRequest(int argc, char** argv);

} // namespace corvanelle
