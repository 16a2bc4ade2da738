#pragma once

#include <filesystem>

namespace corvanelle {

// A folder path in the one form in which store folders are compared and recorded: lexically
// normal ("." dropped, ".." taken back against the component before it, repeated "/" collapsed)
// and without a trailing "/". Symbolic links are not resolved; nothing is read from disk.
std::filesystem::path normalFolderPath(const std::filesystem::path& folder);

// Whether two paths name the same folder: equal normal forms, or two existing items that are
// one and the same (a symbolic link, a bind mount). A record that names our folder by another
// text must never make that folder look like someone else's.
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) noexcept;

// Whether the folder is gone: nothing at its path, or something that is not a folder stands
// there or where a folder above it was (a file where the iCloud container was). A folder that
// cannot be looked at (EACCES) is not gone: the steps that follow fail and say why.
bool folderGone(const std::filesystem::path& folder);

// Whether a failure with this errno means that nothing is at the path: ENOENT, or ENOTDIR (a
// file stands where a folder on the way was).
bool nothingAtPath(int errorCode) noexcept;

} // namespace corvanelle
