#pragma once

#include <filesystem>

namespace corvanelle {

struct CloudUploadState {
    bool uploaded = false;
    bool uploading = false;
};

// Whether a file is kept in the user's cloud drive and how far its upload has come.
// Both reads may throw; callers decide what a failed read means.
class CloudItemStatus {
public:
    virtual ~CloudItemStatus() = default;

    virtual bool isCloudItem(const std::filesystem::path& file) const = 0;
    virtual CloudUploadState uploadState(const std::filesystem::path& file) const = 0;
};

// The platform's status.
const CloudItemStatus& systemCloudItemStatus();

} // namespace corvanelle
