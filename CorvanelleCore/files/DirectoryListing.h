#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvanelle {

// Every entry name of a folder, hidden ones included, without "." and "..", in listing order.
// Throws PlatformError ("list folder", the folder) so callers can classify why it failed.
std::vector<std::string> listEntryNames(const std::filesystem::path& folder);

// Throws as listEntryNames does when the folder cannot be opened for listing, without reading
// its entries: a check of access that costs the same for a folder of any size.
void checkListable(const std::filesystem::path& folder);

// One entry of a listing with its type as the listing tells it (readdir's d_type: DT_REG,
// DT_LNK, ...; DT_UNKNOWN where the file system does not say).
struct FolderEntry {
    std::string name;
    unsigned char type;
};

// The entries of the open folder `folderFd` (which stays open and usable), as listEntryNames
// lists them; `folder` names it in errors.
std::vector<FolderEntry> listFolderEntries(int folderFd, const std::filesystem::path& folder);

// Whether the path (symbolic links followed) is an existing folder; any failure reads as false.
bool isExistingDirectory(const std::filesystem::path& path) noexcept;

// The item's content-modification time (symbolic links followed); none when it cannot be read.
std::optional<std::chrono::system_clock::time_point>
contentModificationTime(const std::filesystem::path& path) noexcept;

} // namespace corvanelle
