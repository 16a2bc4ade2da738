/*
 * Owns the instance lock as an open descriptor with an exclusive, non-blocking flock on it, where
 * -1 means nothing is held. A move hands the descriptor on and leaves the source at -1, so a
 * moved-from object never closes it; unlock() or destruction lets the lock go.
 */
#include "Corvanelle/linux/InstanceLock.h"

#include "Corvanelle/platform/SingleInstanceError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace corvanelle {

namespace {

std::string systemError(const std::string& what, const std::filesystem::path& path, int error) {
    return what + " " + path.string() + ": " + std::strerror(error);
}

} // namespace

std::optional<InstanceLock> InstanceLock::tryTake(const std::filesystem::path& folder) {
    InstanceLock lock(folder, -1);
    // O_NOFOLLOW refuses a symlink placed at the lock path; 0600 applies only when the file is
    // created here.
    const int fd = ::open(lock.lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw SingleInstanceError(systemError("Cannot open the instance lock", lock.lockPath(), errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved first because close() may overwrite it.
        const int error = errno;
        ::close(fd);
        // Another process holds the lock: that is no error, just no lock.
        if (error == EWOULDBLOCK)
            return std::nullopt;
        throw SingleInstanceError(systemError("Cannot lock", lock.lockPath(), error));
    }
    // Set only on success, so on every failure path `lock` holds -1 and its destructor closes
    // nothing.
    lock.fd_ = fd;
    return lock;
}

InstanceLock InstanceLock::adopt(std::filesystem::path folder, int fd) {
    return InstanceLock(std::move(folder), fd);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : folder_(std::move(other.folder_)), fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        // Lets go of any lock this object holds before it takes the other one's descriptor.
        unlock();
        folder_ = std::move(other.folder_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    unlock();
}

void InstanceLock::unlock() {
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

} // namespace corvanelle
