#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace corvanelle {

// One writer of ours at a time: every operation that writes into Mail's store (the installer's
// and the test-signature service's) holds this per-user lock for its whole run. It is an
// advisory lock (flock) on a file in our own data folder, never in Mail's; the kernel lets go
// of it when the process ends, however it ends.
class OperationLock {
public:
    struct Settings {
        std::filesystem::path file = defaultFile();
        // How long a second operation waits for the first one before it gives up.
        std::chrono::milliseconds wait = std::chrono::seconds(10);
    };

    // "operation.lock" in $XDG_DATA_HOME/Corvanelle (default ~/.local/share/Corvanelle).
    static std::filesystem::path defaultFile();

    // The text of the error a second operation gets when the first one holds on past the wait.
    static inline const std::string busyText = "another Corvanelle operation is running";

    // Takes the lock, creating the file and its folders when needed, waiting up to
    // `settings.wait`. Whatever else is in the lock file's place (another user's file, a link,
    // a FIFO) is removed first: the folder is ours. Throws SpikeError::io(busyText) when another
    // operation still holds it then, and SpikeError::io naming the lock file and what to do when
    // that cannot be cleared, created or opened.
    explicit OperationLock(const Settings& settings);
    ~OperationLock();
    OperationLock(const OperationLock&) = delete;
    OperationLock& operator=(const OperationLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace corvanelle
