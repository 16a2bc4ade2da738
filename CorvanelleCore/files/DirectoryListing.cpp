/*
 * Lists folder entries through POSIX descriptors and readdir, and turns each failure into a
 * PlatformError that carries errno, the action and the folder. listEntryNames opens the folder and
 * passes its descriptor to listFolderEntries, which lists a duplicate so the caller's descriptor
 * stays open. The stat-based helpers never throw and report failure as false or none.
 */
#include "CorvanelleCore/files/DirectoryListing.h"

#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/UniqueFd.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace corvanelle {

std::vector<std::string> listEntryNames(const std::filesystem::path& folder) {
    // O_DIRECTORY makes a path that is not a folder fail here with ENOTDIR instead of later in the
    // listing.
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        throw PlatformError::fromErrno("list folder", folder);
    std::vector<std::string> names;
    for (FolderEntry& entry : listFolderEntries(fd.get(), folder))
        names.push_back(std::move(entry.name));
    return names;
}

void checkListable(const std::filesystem::path& folder) {
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        throw PlatformError::fromErrno("list folder", folder);
}

std::vector<FolderEntry> listFolderEntries(int folderFd, const std::filesystem::path& folder) {
    // fdopendir takes its descriptor over: a duplicate leaves the caller's open.
    const int listingFd = ::dup(folderFd);
    if (listingFd < 0)
        throw PlatformError::fromErrno("list folder", folder);
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listingFd), ::closedir);
    if (!dir) {
        ::close(listingFd);
        throw PlatformError::fromErrno("list folder", folder);
    }
    std::vector<FolderEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on error, and only a cleared errno tells them
        // apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                throw PlatformError::fromErrno("list folder", folder);
            return entries;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            entries.push_back({std::string(name), entry->d_type});
    }
}

bool isExistingDirectory(const std::filesystem::path& path) noexcept {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::chrono::system_clock::time_point>
contentModificationTime(const std::filesystem::path& path) noexcept {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    using namespace std::chrono;
    // Seconds and nanoseconds are summed, then truncated to the system clock's tick.
    return system_clock::time_point(duration_cast<system_clock::duration>(seconds(info.st_mtim.tv_sec) +
                                                                          nanoseconds(info.st_mtim.tv_nsec)));
}

} // namespace corvanelle
