#pragma once

#include "CorvanelleCore/platform/CloudItemStatus.h"
#include "CorvanelleCore/platform/ImmutableFlag.h"
#include "CorvanelleCore/util/Bytes.h"
#include "CorvanelleCore/util/Sha256.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <type_traits>
#include <utility>
#include <vector>

// Synchronous file primitives under every write into Mail's signature store. Platform errors
// are PlatformError (errno, operation, path); callers serialise their calls.
namespace corvanelle::FileOps {

// The whole content of a regular file. Opened without blocking, so a FIFO never hangs the
// caller: a folder throws EISDIR, any other non-regular file EINVAL.
Bytes readFile(const std::filesystem::path& file);

// The user-immutable flag. A file system without flags reads as not set; setting needs the
// privilege the platform asks for and otherwise throws its error. A symbolic link is never
// followed: it reads as not set and cannot be locked.
bool isLocked(const std::filesystem::path& file);
void setLocked(const std::filesystem::path& file, bool locked);

namespace detail {
// The rest of an open regular file (`info` its fstat, `file` its path for errors).
Bytes readOpened(int fd, const struct stat& info, const std::filesystem::path& file);
bool unlockForOperation(const std::filesystem::path& file);
void relockAfterSuccess(const std::filesystem::path& file, std::optional<bool> relock, bool wasLocked);
void relockAfterFailure(const std::filesystem::path& file, bool wasLocked);
} // namespace detail

// Runs `op` with the file's immutable flag cleared. Afterwards the flag is set again when
// `relock` is true, or when it is absent and the file was locked; a file the op removed is not
// recreated. If the op throws, a file that was locked is locked again (quietly) and the op's
// error passes on. Returns the op's value (void ops too).
template <class Op>
auto withUnlocked(const std::filesystem::path& file, std::optional<bool> relock, Op&& op)
    -> std::invoke_result_t<Op&> {
    using Result = std::invoke_result_t<Op&>;
    const bool wasLocked = detail::unlockForOperation(file);
    if constexpr (std::is_void_v<Result>) {
        try {
            op();
        } catch (...) {
            detail::relockAfterFailure(file, wasLocked);
            throw;
        }
        detail::relockAfterSuccess(file, relock, wasLocked);
    } else {
        Result value = [&]() -> Result {
            try {
                return op();
            } catch (...) {
                detail::relockAfterFailure(file, wasLocked);
                throw;
            }
        }();
        detail::relockAfterSuccess(file, relock, wasLocked);
        return value;
    }
}

// What lockAfterSync reads, sets and waits with. Tests pass fakes.
struct LockSyncEnvironment {
    const ImmutableFlag* flag = &systemImmutableFlag();
    const CloudItemStatus* cloud = &systemCloudItemStatus();
    std::function<double()> now;       // seconds on a monotonic clock
    std::function<void(double)> sleep; // blocks for that many seconds

    static LockSyncEnvironment system();
};

// Locks a file once its cloud upload has finished (or `timeoutSeconds` passed, polling every
// 0.5 s), then sets the flag and reads it back up to `attempts` times, pausing `settleSeconds`
// between set and read for a cloud item. Returns the attempt (from 1) after which the flag held,
// none when it never did. attempts < 1, or a negative or non-finite time, is std::invalid_argument.
std::optional<int> lockAfterSync(const std::filesystem::path& file, double timeoutSeconds, int attempts,
                                 double settleSeconds);
std::optional<int> lockAfterSync(const std::filesystem::path& file, double timeoutSeconds, int attempts,
                                 double settleSeconds, const LockSyncEnvironment& environment);

// Writes the bytes through a temporary file in the same folder, flushed and renamed over the
// target. A new file is created at exactly `permissions` (never wider, whatever the umask); an
// existing file keeps its mode and, where allowed, its owner. A locked target throws
// SpikeError::foreignFileLocked and nothing is written; a folder there is EISDIR.
void atomicWriteUncoordinated(const Bytes& bytes, const std::filesystem::path& file, mode_t permissions);

// The coordinated atomic write by which every file in Mail's store is written.
void atomicWrite(const Bytes& bytes, const std::filesystem::path& file, mode_t newFileMode);

// Runs `body` on the file inside the coordination (see FileCoordination.h).
void coordinateWriting(const std::filesystem::path& file,
                       const std::function<void(const std::filesystem::path&)>& body);

// Unlinks the file, coordinated. A missing file throws ENOENT and a folder EISDIR: a folder
// tree is never removed.
void coordinatedDelete(const std::filesystem::path& file);

// File name -> SHA-256 hex of every regular file directly inside the folder (symbolic links
// followed), hidden files included, excluded names, subfolders and other non-regular files left
// out. Every byte of every file is hashed, on a few threads for a large folder. A listing or
// reading error is thrown (the first in name order); a file that vanishes between listing and
// reading is left out, as if the listing had come a moment later.
// `known` holds digests of files read moments before, by name: a listed file found there is
// taken as it was then and not read again.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder,
                                            const std::set<std::string>& excluding,
                                            const std::map<std::string, std::string>& known = {});

// 64 lower-case hexadecimal characters.
std::string sha256(const Bytes& bytes);
std::string sha256Of(const std::filesystem::path& file);

// 32 texts of two lower-case hexadecimal digits, one per byte.
std::vector<std::string> hexStrings(const Sha256Digest& digest);

// Whether anything is at the path; a path that cannot be examined reads as absent.
bool existsQuietly(const std::filesystem::path& path);

// Unlinks a file and ignores any error; a folder stays where it is.
void removeQuietly(const std::filesystem::path& file);

} // namespace corvanelle::FileOps
