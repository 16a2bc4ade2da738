// corvanelle [URL]: the one running application of this user. A later start hands its link (or
// the wish to see the window) to the running one and ends at once; the start that serves starts
// the application program detached and ends once that serves (platform/LaunchEntry.h), so a link
// spends as little time as possible on a command line, a launcher's included. This program is linked
// statically: no shared library is mapped before main() takes the link off the command line.
#include "Corvanelle/app/LaunchMessage.h"
#include "Corvanelle/platform/LaunchEntry.h"
#include "Corvanelle/platform/SingleInstanceError.h"

#include <cstdio>

namespace {

constexpr const char* usage =
    "Usage: corvanelle [URL]\n"
    "       corvanelle --autostart | --help | --version\n"
    "\n"
    "Keeps the organisation's e-mail signature installed in Mail. Starts the application and\n"
    "ends once it runs, or hands URL to the one that already runs for this user and ends.\n"
    "\n"
    "  URL        the personal link from the organisation's server (https: or corvanelle:);\n"
    "             without it the main window is shown\n"
    "  --autostart\n"
    "             as the login item starts it: the window shows only until the\n"
    "             computer is connected and set up\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

} // namespace

int main(int argc, char** argv) {
    const corvanelle::LaunchRequest request = corvanelle::takeLaunchRequest(argc, argv);
    switch (request.kind) {
    case corvanelle::LaunchRequest::Kind::help:
        std::fputs(usage, stdout);
        return 0;
    case corvanelle::LaunchRequest::Kind::version:
        std::printf("corvanelle %s\n", CORVANELLE_VERSION);
        return 0;
    case corvanelle::LaunchRequest::Kind::unknownOption:
        std::fprintf(stderr, "corvanelle: unknown option %s\n\n%s", request.text.c_str(), usage);
        return 2;
    case corvanelle::LaunchRequest::Kind::launch:
        break;
    }
    try {
        return corvanelle::startOrHandOver(request.text);
    } catch (const corvanelle::SingleInstanceError& error) {
        std::fprintf(stderr, "corvanelle: %s\n", error.what());
        return 1;
    }
}
