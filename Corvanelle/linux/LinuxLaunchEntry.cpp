// `corvanelle` itself links no Qt: a start that just hands a link over never loads those
// libraries, so it ends, and its link leaves the command line, as soon as the lock and socket
// allow. Only a start that serves starts the application program, and ends once that serves.
#include "Corvanelle/linux/LinuxLaunchEntry.h"

#include "Corvanelle/linux/BusActivation.h"
#include "Corvanelle/linux/DisplayPresence.h"
#include "Corvanelle/linux/InstanceClaim.h"
#include "Corvanelle/linux/RuntimeFolder.h"
#include "Corvanelle/linux/StartHandOver.h"
#include "Corvanelle/platform/LaunchEntry.h"
#include "Corvanelle/platform/SingleInstanceError.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace corvanelle {

namespace {

namespace fs = std::filesystem;

// Installed as <prefix>/bin/corvanelle and <prefix>/lib/corvanelle/corvanelle-app; the build
// folder keeps the same relative layout.
fs::path applicationProgram() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error)
        throw SingleInstanceError("Cannot find this program's own file (/proc/self/exe): " + error.message());
    return program.parent_path().parent_path() / "lib" / "corvanelle" / "corvanelle-app";
}

} // namespace

int startOrHandOver(const std::string& message) {
    return startOrHandOver(message, InstanceClaim::Clock::real());
}

int startOrHandOver(const std::string& message, const InstanceClaim::Clock& clock) {
    const InstancePlace place = RuntimeFolder::instancePlace();
    // Started by a bus to deliver its request: an application that serves elsewhere takes that
    // bus, and with it the request, instead of a message of this start's own.
    const auto bus = message == reopenMessage ? BusActivation::starterBus() : std::nullopt;
    std::optional<InstanceLock> lock =
        InstanceClaim::claim(place, bus ? BusActivation::joinMessage(*bus) : message, handOverLimit, clock);
    if (!lock)
        return 0;
    // Said plainly here, before the application's window library says it its own way.
    if (const auto why = missingDisplay())
        throw SingleInstanceError(*why);
    StartHandOver::startApplication(applicationProgram(), std::move(*lock), place, message, handOverLimit);
    return 0;
}

} // namespace corvanelle
