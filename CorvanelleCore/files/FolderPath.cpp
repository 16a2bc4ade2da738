/*
 * Puts store folder paths into one comparable form and decides whether two paths are the same
 * folder or whether a folder is gone, by text first and the disk second.
 */
#include "CorvanelleCore/files/FolderPath.h"

#include <cerrno>
#include <sys/stat.h>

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
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0)
        return !S_ISDIR(info.st_mode);
    return nothingAtPath(errno);
}

bool nothingAtPath(int errorCode) noexcept {
    return errorCode == ENOENT || errorCode == ENOTDIR;
}

} // namespace corvanelle
