// corvanelle [URL]: the one running application of this user. A later start hands its link (or
// the wish to see the window) to the running one and ends at once; the application itself is
// loaded only by the start that serves (platform/LaunchEntry.h), so a link spends as little
// time as possible on a command line.
#include "Corvanelle/app/LaunchMessage.h"
#include "Corvanelle/platform/LaunchEntry.h"
#include "Corvanelle/platform/SingleInstanceError.h"

#include <cstdio>

int main(int argc, char** argv) {
    const std::string message = corvanelle::takeLaunchMessage(argc, argv);
    try {
        return corvanelle::startOrHandOver(message);
    } catch (const corvanelle::SingleInstanceError& error) {
        std::fprintf(stderr, "corvanelle: %s\n", error.what());
        return 1;
    }
}
