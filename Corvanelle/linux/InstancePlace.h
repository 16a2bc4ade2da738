#pragma once

#include <filesystem>
#include <string>

namespace corvanelle {

// Where one start looks for the single instance and where its application would listen.
struct InstancePlace {
    // Holds the lock (InstanceLock) and the serving instance's record of its socket.
    std::filesystem::path lockFolder;
    // Where the application of this start listens once it serves.
    std::filesystem::path socket;
    // Why the socket is not in the session's runtime folder; empty when it is.
    std::string socketNote;

    // Lock and socket in one folder.
    static InstancePlace inFolder(const std::filesystem::path& folder) {
        return {folder, folder / "corvanelle.socket", {}};
    }
};

} // namespace corvanelle
