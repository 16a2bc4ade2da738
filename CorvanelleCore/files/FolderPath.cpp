#include "CorvanelleCore/files/FolderPath.h"

namespace corvanelle {

std::filesystem::path normalFolderPath(const std::filesystem::path& folder) {
    std::filesystem::path normal = folder.lexically_normal();
    // lexically_normal keeps a trailing separator as an empty last component.
    if (!normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path();
    return normal;
}

bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) noexcept {
    try {
        if (normalFolderPath(a) == normalFolderPath(b))
            return true;
        std::error_code error;
        return std::filesystem::equivalent(a, b, error) && !error;
    } catch (...) {
        return false; // allocation failure: not proved to be the same
    }
}

bool folderGone(const std::filesystem::path& folder) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (status.type() == std::filesystem::file_type::none)
        return false;
    return status.type() == std::filesystem::file_type::not_found || !std::filesystem::is_directory(status);
}

} // namespace corvanelle
