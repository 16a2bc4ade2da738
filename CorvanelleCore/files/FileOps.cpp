/*
 * Holds the bodies of the synchronous file primitives: whole-file reads through a non-blocking
 * descriptor checked by fstat, and the immutable flag, which is set only after the FileChanges
 * hook is told. It also has the three helpers that withUnlocked calls around its operation, and
 * atomic writes that rename a ReplacementFile over the target inside FileCoordination.
 * lockAfterSync takes its clock and sleep from a LockSyncEnvironment, so tests control time.
 */
#include "CorvanelleCore/files/FileOps.h"

#include "CorvanelleCore/files/FileChanges.h"
#include "CorvanelleCore/files/FileCoordination.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/files/TemporaryFiles.h"
#include "CorvanelleCore/files/UniqueFd.h"
#include "CorvanelleCore/files/detail/ReplacementFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace corvanelle::FileOps {

namespace {

using std::filesystem::path;

// Anything at the path, a dangling symbolic link included.
bool somethingAt(const path& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0;
}

// Secondary failures that the operations deliberately ignore all pass through here.
template <class Action> void ignoringErrors(Action&& action) {
    try {
        action();
    } catch (...) {
    }
}

// Checked before the clock is read or any flag is set, so bad arguments change nothing; NaN fails
// isfinite and is rejected like a negative time.
void checkLockTimes(double timeoutSeconds, int attempts, double settleSeconds) {
    if (attempts < 1)
        throw std::invalid_argument("lockAfterSync needs at least one attempt, got " +
                                    std::to_string(attempts));
    if (!std::isfinite(timeoutSeconds) || timeoutSeconds < 0)
        throw std::invalid_argument("lockAfterSync needs a finite timeout of zero or more seconds");
    if (!std::isfinite(settleSeconds) || settleSeconds < 0)
        throw std::invalid_argument("lockAfterSync needs a finite settle time of zero or more seconds");
}

} // namespace

Bytes readFile(const path& file) {
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        throw PlatformError::fromErrno("open", file);
    struct stat info {};
    // Inspected on the open descriptor, so the type checked is that of the file actually read,
    // whatever the path names meanwhile.
    if (::fstat(fd.get(), &info) != 0)
        throw PlatformError::fromErrno("inspect", file);
    if (S_ISDIR(info.st_mode))
        throw PlatformError(EISDIR, "read", file);
    if (!S_ISREG(info.st_mode))
        throw PlatformError(EINVAL, "read non-regular file", file);

    return detail::readOpened(fd.get(), info, file);
}

bool isLocked(const path& file) {
    return systemImmutableFlag().isSet(file);
}

void setLocked(const path& file, bool locked) {
    // Announced first, so a hook that throws stops the operation before the flag changes.
    FileChanges::announce(FileChanges::Step::setFlag, file);
    systemImmutableFlag().set(file, locked);
}

namespace detail {

Bytes readOpened(int fd, const struct stat& info, const path& file) {
    Bytes bytes;
    // The size only sizes the buffer; reading runs to end of file, so a file that grew since fstat
    // is still read whole.
    if (info.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw PlatformError::fromErrno("read", file);
        }
        if (n == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

bool unlockForOperation(const path& file) {
    // A missing or unlocked file reports false, so the operation runs as is and no later relock
    // treats the file as once locked.
    if (!somethingAt(file) || !isLocked(file))
        return false;
    setLocked(file, false);
    return true;
}

void relockAfterSuccess(const path& file, std::optional<bool> relock, bool wasLocked) {
    if (!relock.value_or(wasLocked) || !somethingAt(file))
        return;
    try {
        setLocked(file, true);
    } catch (...) {
        // When a file that was locked before fails to relock, it gets one more quiet try, and the
        // first error is still what the caller sees.
        if (wasLocked)
            ignoringErrors([&] { setLocked(file, true); });
        throw;
    }
}

void relockAfterFailure(const path& file, bool wasLocked) {
    if (wasLocked && somethingAt(file))
        ignoringErrors([&] { setLocked(file, true); });
}

} // namespace detail

LockSyncEnvironment LockSyncEnvironment::system() {
    LockSyncEnvironment environment;
    environment.now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    environment.sleep = [](double seconds) {
        // The cap keeps the conversion to clock ticks defined; nobody waits 30 years.
        if (seconds > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, 1e9)));
    };
    return environment;
}

std::optional<int> lockAfterSync(const path& file, double timeoutSeconds, int attempts,
                                 double settleSeconds) {
    return lockAfterSync(file, timeoutSeconds, attempts, settleSeconds, LockSyncEnvironment::system());
}

std::optional<int> lockAfterSync(const path& file, double timeoutSeconds, int attempts, double settleSeconds,
                                 const LockSyncEnvironment& environment) {
    checkLockTimes(timeoutSeconds, attempts, settleSeconds);
    // The deadline bounds only the upload wait. With a timeout of 0 the loop is skipped and
    // locking starts at once; once the deadline passes, the flag is set whether or not the upload
    // finished.
    const double deadline = environment.now() + timeoutSeconds;

    // Cloud status reads that fail count as "not a cloud item" and "not uploaded yet".
    bool cloudItem = false;
    ignoringErrors([&] { cloudItem = environment.cloud->isCloudItem(file); });
    double pause = 0;
    if (cloudItem) {
        while (environment.now() < deadline) {
            bool uploaded = false;
            ignoringErrors([&] {
                const CloudUploadState state = environment.cloud->uploadState(file);
                // Counts as uploaded only when uploaded and no upload is running, so a file being
                // uploaded again keeps the wait going.
                uploaded = state.uploaded && !state.uploading;
            });
            if (uploaded)
                break;
            environment.sleep(0.5);
        }
        // Only cloud items pause between set and read-back; a local file is read back at once.
        pause = settleSeconds;
    }

    // Example: with attempts 3, a read that fails once and then holds sets the flag twice and
    // returns 2; three failed reads return none.
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        environment.flag->set(file, true);
        if (pause > 0)
            environment.sleep(pause);
        if (environment.flag->isSet(file))
            return attempt;
    }
    return std::nullopt;
}

void atomicWriteUncoordinated(const Bytes& bytes, const path& file, mode_t permissions) {
    corvanelle::detail::ReplacementFile replacement(
        file, corvanelle::detail::inspectWriteTarget(file, permissions), bytes);
    FileChanges::rename(replacement.path(), file);
    // Reached only after the rename returned, so the temporary is handed over only once it is
    // under the target's name.
    replacement.handOver();
}

void atomicWrite(const Bytes& bytes, const path& file, mode_t newFileMode) {
    // The write goes to the location the coordinator hands over, which may differ from `file`.
    coordinateWriting(file,
                      [&](const path& location) { atomicWriteUncoordinated(bytes, location, newFileMode); });
}

void coordinateWriting(const path& file, const std::function<void(const path&)>& body) {
    FileCoordination::run(file, CoordinationIntent::replacing, body);
}

void coordinatedDelete(const path& file) {
    FileCoordination::run(file, CoordinationIntent::deleting,
                          [](const path& location) { FileChanges::remove(location); });
}

std::string sha256(const Bytes& bytes) {
    return sha256Hex(bytes);
}

std::string sha256Of(const path& file) {
    return sha256Hex(readFile(file));
}

std::vector<std::string> hexStrings(const Sha256Digest& digest) {
    const std::string hex = lowerHex(digest);
    std::vector<std::string> pairs;
    pairs.reserve(digest.size());
    // Example: 32 digest bytes give 64 hex characters, taken two at a time into 32 texts.
    for (std::size_t i = 0; i < hex.size(); i += 2)
        pairs.push_back(hex.substr(i, 2));
    return pairs;
}

bool existsQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    // The error_code overload turns a failure to examine the path into false instead of an
    // exception.
    return std::filesystem::exists(path, ignored);
}

void removeQuietly(const path& file) {
    FileChanges::removeQuietly(file);
}

} // namespace corvanelle::FileOps
