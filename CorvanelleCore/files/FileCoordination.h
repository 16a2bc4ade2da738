#pragma once

#include "CorvanelleCore/platform/FileCoordinator.h"
#include "CorvanelleCore/util/SeamSlot.h"

#include <filesystem>
#include <functional>

namespace corvanelle::FileCoordination {

// Every coordinated write and delete of the program passes through `run`: the platform's
// coordinator (on Linux none, so the body runs directly), and inside it the one process-wide
// hook. The hook runs on the same location just before the body, so a test can act as
// another writer that gets in between a caller's read and its write.
using Hook = std::function<void(const std::filesystem::path&, CoordinationIntent)>;

void run(const std::filesystem::path& file, CoordinationIntent intent,
         const std::function<void(const std::filesystem::path&)>& body);

// Installs a hook for the scope's lifetime and puts the previous one back afterwards.
// Install it before the code under test runs; a hook's error ends the operation before its body.
class Scope {
public:
    explicit Scope(Hook hook);

private:
    SeamSlot<Hook>::Scope scope_;
};

} // namespace corvanelle::FileCoordination
