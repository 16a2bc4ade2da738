#include "CorvanelleCore/files/OperationLock.h"

#include "CorvanelleCore/files/AppDataFolder.h"
#include "CorvanelleCore/files/FileChanges.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/files/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace corvanelle {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void cannotLock(const std::filesystem::path& file, const std::string& what) {
    throw SpikeError::io("cannot take the lock " + file.string() + ": " + what);
}

// A lock file we can rely on: a regular file of this user's. Anything else at its name (another
// user's file, which we may not open or which its owner could hold locked for ever, a link, a
// FIFO) is not one.
bool isOurLockFile(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

// Clears the way for a lock file of ours. The folder is ours, so its entries are ours to remove,
// whoever owns them; a link is removed itself, never followed. Done under a lock on the folder,
// so that two of our operations starting at once never remove the lock file that the first of
// them has just made. Anything that cannot be cleared is an error that says what to do.
void removeForeignEntry(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    const UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat owner {};
    if (!folderFd.valid() || ::fstat(folderFd.get(), &owner) != 0)
        cannotLock(file, std::string(std::strerror(errno)) + "; remove that file and try again");
    if (owner.st_uid != ::geteuid())
        cannotLock(file, "it and its folder belong to another user; remove that file and try again");
    while (::flock(folderFd.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            cannotLock(file, std::strerror(errno));
    }
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || isOurLockFile(info))
        return; // gone, or another operation of ours made its own meanwhile
    if (S_ISDIR(info.st_mode))
        cannotLock(file, "a folder is in its place; remove that folder and try again");
    try {
        FileChanges::remove(file);
    } catch (const std::exception& error) {
        cannotLock(file, std::string(error.what()) + "; remove that file and try again");
    }
}

UniqueFd openLockFile(const std::filesystem::path& file) {
    try {
        if (file.has_parent_path())
            FileChanges::createFolders(file.parent_path(), 0700);
    } catch (const std::exception& error) {
        cannotLock(file, error.what());
    }
    // Another process may put something in its place between our look and our open: a few
    // rounds, each of which clears what it found.
    for (int round = 0; round < 4; ++round) {
        struct stat info {};
        if (::lstat(file.c_str(), &info) == 0 && !isOurLockFile(info)) {
            removeForeignEntry(file);
            continue;
        }
        UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            const int code = errno;
            if (::lstat(file.c_str(), &info) == 0 && !isOurLockFile(info))
                continue; // something not ours took its place since the look
            cannotLock(file, std::strerror(code));
        }
        if (::fstat(fd.get(), &info) == 0 && isOurLockFile(info))
            return fd;
    }
    cannotLock(file, "something keeps taking its place; remove that file and try again");
}

} // namespace

std::filesystem::path OperationLock::defaultFile() {
    return appDataFolder("Corvanelle") / "operation.lock";
}

OperationLock::OperationLock(const Settings& settings) {
    UniqueFd fd = openLockFile(settings.file);
    const Clock::time_point deadline = Clock::now() + settings.wait;
    // Polled rather than blocking, so the wait stays bounded without signals; the pause grows
    // to 20 ms, short beside an operation's run.
    auto pause = std::chrono::milliseconds(1);
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            cannotLock(settings.file, std::strerror(errno));
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            throw SpikeError::io(busyText);
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    fd_ = fd.release();
}

OperationLock::~OperationLock() {
    // Closing the descriptor releases the lock.
    ::close(fd_);
}

} // namespace corvanelle
