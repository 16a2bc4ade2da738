#include "CorvanelleCore/platform/CloudItemStatus.h"

namespace corvanelle {

namespace {

// Linux has no cloud drive that syncs Mail's store: no file is a cloud item.
class LinuxCloudItemStatus final : public CloudItemStatus {
public:
    bool isCloudItem(const std::filesystem::path&) const override { return false; }
    CloudUploadState uploadState(const std::filesystem::path&) const override { return {}; }
};

} // namespace

const CloudItemStatus& systemCloudItemStatus() {
    static const LinuxCloudItemStatus status;
    return status;
}

} // namespace corvanelle
