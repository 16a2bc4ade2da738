#pragma once

#include <filesystem>
#include <optional>
#include <utility>

namespace corvanelle {

// The instance's two files in its folder.
inline std::filesystem::path instanceLockPath(const std::filesystem::path& folder) {
    return folder / "corvanelle.lock";
}
inline std::filesystem::path instanceSocketPath(const std::filesystem::path& folder) {
    return folder / "corvanelle.socket";
}

// The user's instance lock: an flock on "corvanelle.lock" in the instance folder, held for as
// long as this object (or the process, once handed on with release()) lives. Whoever holds it
// serves, so a socket left behind by a killed instance is removed safely by the next one.
class InstanceLock {
public:
    // Takes the lock in `folder`; none when another process holds it. Throws
    // SingleInstanceError when the lock file cannot be opened or locked.
    static std::optional<InstanceLock> tryTake(const std::filesystem::path& folder);
    // Takes over a lock this process holds already, as descriptor `fd`.
    static InstanceLock adopt(std::filesystem::path folder, int fd);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path lockPath() const { return instanceLockPath(folder_); }
    std::filesystem::path socketPath() const { return instanceSocketPath(folder_); }
    int fd() const { return fd_; }
    // Lets go of the lock now: the next start serves.
    void unlock();
    // Hands the descriptor, still locked, to its next owner; this object then holds nothing.
    int release() { return std::exchange(fd_, -1); }

private:
    InstanceLock(std::filesystem::path folder, int fd) : folder_(std::move(folder)), fd_(fd) {}

    std::filesystem::path folder_;
    int fd_ = -1;
};

} // namespace corvanelle
