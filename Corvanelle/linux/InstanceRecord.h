#pragma once

#include <filesystem>
#include <optional>

// Where the serving instance listens, recorded beside its lock: a start whose environment names
// another runtime folder, or none, still finds the socket. The folder is the user's alone, so
// only the user (or root) wrote the record; the start checks the listener's uid all the same.
namespace corvanelle::InstanceRecord {

inline std::filesystem::path recordPath(const std::filesystem::path& lockFolder) {
    return lockFolder / "corvanelle.socket-path";
}

// Records `socket` in `lockFolder`, replacing the record at once (never half written). The
// caller holds the lock. Throws SingleInstanceError naming the file.
void write(const std::filesystem::path& lockFolder, const std::filesystem::path& socket);
// The recorded socket; none when there is no record or it names no absolute path.
std::optional<std::filesystem::path> read(const std::filesystem::path& lockFolder);
// Removes the record when it names `socket` (the caller holds the lock).
void remove(const std::filesystem::path& lockFolder, const std::filesystem::path& socket);

} // namespace corvanelle::InstanceRecord
