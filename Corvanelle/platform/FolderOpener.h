#pragma once

#include <filesystem>

namespace corvanelle {

// Shows a folder to the user in the desktop's file manager. GUI thread only; returns at once
// and nothing here throws (a file manager that cannot be reached is ignored).
class FolderOpener {
public:
    virtual ~FolderOpener() = default;

    virtual void showFolder(const std::filesystem::path& folder) = 0;
};

} // namespace corvanelle
