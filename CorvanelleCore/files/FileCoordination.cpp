#include "CorvanelleCore/files/FileCoordination.h"

#include <mutex>

namespace corvanelle::FileCoordination {

namespace {

std::mutex hookMutex;
Hook currentHook;

Hook installedHook() {
    const std::lock_guard lock(hookMutex);
    return currentHook;
}

Hook exchangeHook(Hook hook) {
    const std::lock_guard lock(hookMutex);
    std::swap(currentHook, hook);
    return hook;
}

} // namespace

void run(const std::filesystem::path& file, CoordinationIntent intent,
         const std::function<void(const std::filesystem::path&)>& body) {
    const Hook hook = installedHook();
    systemFileCoordinator().coordinate(file, intent, [&](const std::filesystem::path& location) {
        if (hook)
            hook(location, intent);
        body(location);
    });
}

Scope::Scope(Hook hook) : previous_(exchangeHook(std::move(hook))) {}

Scope::~Scope() {
    exchangeHook(std::move(previous_));
}

} // namespace corvanelle::FileCoordination
