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
#include <thread>
#include <unistd.h>

namespace corvanelle {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void cannotLock(const std::filesystem::path& file, const std::string& what) {
    throw SpikeError::io("cannot take the lock " + file.string() + ": " + what);
}

UniqueFd openLockFile(const std::filesystem::path& file) {
    try {
        if (file.has_parent_path())
            FileChanges::createFolders(file.parent_path(), 0700);
    } catch (const std::exception& error) {
        cannotLock(file, error.what());
    }
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        cannotLock(file, std::strerror(errno));
    return fd;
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
