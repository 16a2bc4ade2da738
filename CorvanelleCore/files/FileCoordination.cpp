/*
 * Runs each coordinated write or delete inside the platform coordinator and calls the installed
 * hook on the coordinated location right before the body.
 */
#include "CorvanelleCore/files/FileCoordination.h"

namespace corvanelle::FileCoordination {

namespace {

SeamSlot<Hook> hookSlot;

} // namespace

void run(const std::filesystem::path& file, CoordinationIntent intent,
         const std::function<void(const std::filesystem::path&)>& body) {
    // Taken once, before coordinating, so one hook serves the whole call.
    const Hook hook = hookSlot.get();
    systemFileCoordinator().coordinate(file, intent, [&](const std::filesystem::path& location) {
        if (hook)
            hook(location, intent);
        body(location);
    });
}

Scope::Scope(Hook hook) : scope_(hookSlot, std::move(hook)) {}

} // namespace corvanelle::FileCoordination
