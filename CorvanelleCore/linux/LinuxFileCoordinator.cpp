#include "CorvanelleCore/platform/FileCoordinator.h"

namespace corvanelle {

namespace {

// Linux has no file coordination between processes: the body runs directly.
class LinuxFileCoordinator final : public FileCoordinator {
public:
    void coordinate(const std::filesystem::path& file, CoordinationIntent,
                    const std::function<void(const std::filesystem::path&)>& body) const override {
        body(file);
    }
};

} // namespace

const FileCoordinator& systemFileCoordinator() {
    static const LinuxFileCoordinator coordinator;
    return coordinator;
}

} // namespace corvanelle
