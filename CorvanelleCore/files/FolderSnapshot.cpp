#include "CorvanelleCore/files/DirectoryListing.h"
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/UniqueFd.h"
#include "CorvanelleCore/util/ParallelWork.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>

// FileOps::snapshot: the folder is opened once and every file is reached through its descriptor
// (no path lookup per file), typed from the listing where it can be, and the files are read and
// hashed on a few threads.
namespace corvanelle::FileOps {

namespace {

using std::filesystem::path;

// Below this many files per thread, fewer threads are faster.
constexpr std::size_t filesPerThread = 48;

// The SHA-256 of one listed file; none when it is to be left out: not a regular file, gone
// since the listing (another program renamed or removed it meanwhile), or a link that leads
// nowhere or round in a loop.
std::optional<std::string> digestOf(int folderFd, const path& folder, const FolderEntry& entry) {
    const path file = folder / entry.name;
    const auto vanished = [](int code) { return code == ENOENT || code == ELOOP; };
    if (entry.type != DT_REG) {
        if (entry.type != DT_LNK && entry.type != DT_UNKNOWN)
            return std::nullopt; // folders, FIFOs, devices, sockets: never opened
        struct stat info {};
        if (::fstatat(folderFd, entry.name.c_str(), &info, 0) != 0) {
            if (vanished(errno))
                return std::nullopt;
            throw PlatformError::fromErrno("inspect", file);
        }
        if (!S_ISREG(info.st_mode))
            return std::nullopt;
    }
    // Without blocking: should a FIFO have taken the name meanwhile, the open does not hang.
    const UniqueFd fd(::openat(folderFd, entry.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        if (vanished(errno))
            return std::nullopt;
        throw PlatformError::fromErrno("open", file);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        throw PlatformError::fromErrno("inspect", file);
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    return sha256Hex(detail::readOpened(fd.get(), info, file));
}

} // namespace

std::map<std::string, std::string> snapshot(const path& folder, const std::set<std::string>& excluding,
                                            const std::map<std::string, std::string>& known) {
    const UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.valid())
        throw PlatformError::fromErrno("list folder", folder);
    std::vector<FolderEntry> listed = listFolderEntries(folderFd.get(), folder);
    std::erase_if(listed, [&](const FolderEntry& entry) { return excluding.count(entry.name) > 0; });
    std::sort(listed.begin(), listed.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });

    std::vector<std::optional<std::string>> digests(listed.size());
    forEachInParallel(listed.size(), filesPerThread, [&](std::size_t i) {
        const auto read = known.find(listed[i].name);
        digests[i] = read != known.end() ? read->second : digestOf(folderFd.get(), folder, listed[i]);
    });

    std::map<std::string, std::string> result;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (digests[i])
            result.emplace_hint(result.end(), std::move(listed[i].name), std::move(*digests[i]));
    }
    return result;
}

} // namespace corvanelle::FileOps
