#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvanelle {

// What SpikeService::verify found. Starts out as a report of nothing found.
struct VerifyReport {
    bool fileExists = false;
    bool fileHashMatches = false;              // SHA-256 equals the one saved at install
    std::optional<std::string> fileSHA256;     // the file's SHA-256 now
    std::optional<bool> fileLocked;            // its immutable flag
    bool inIndex = false;                      // the index lists the id under the saved name
    std::optional<std::int64_t> indexPosition; // zero-based
    std::int64_t indexCount = 0;
    std::optional<std::string> indexSHA256;
    std::optional<std::chrono::system_clock::time_point> indexModified;
    // The saved account lists the id; none when no account was assigned.
    std::optional<bool> accountAssigned;
    bool othersFilesUnchanged = false;
    std::vector<std::string> othersFilesChanged; // ascending
    bool othersEntriesUnchanged = false;
    std::map<std::string, std::string> icloud; // the file's iCloud item status

    // The signature is intact and nothing else changed; the lock, hashes, index details and
    // iCloud status do not count.
    bool ok() const noexcept {
        return fileExists && fileHashMatches && inIndex && othersFilesUnchanged && othersEntriesUnchanged &&
               accountAssigned != false;
    }
};

} // namespace corvanelle
