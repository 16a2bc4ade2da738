#pragma once

// The new file that an atomic write renames over its target. Internal to files/.

#include "CorvanelleCore/util/Bytes.h"

#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

namespace corvanelle::detail {

// Identity of a directory entry's file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The entry at the path (not following a symbolic link); none when nothing is there. Other
// failures are PlatformError("inspect").
std::optional<struct stat> entryAt(const std::filesystem::path& file);
FileIdentity identityOf(const struct stat& info);

// What a write needs to know of the target before it starts. A folder there is EISDIR and a
// locked file SpikeError::foreignFileLocked, before anything is written.
struct WriteTarget {
    mode_t mode = 0;                  // for the new file: an existing regular file's, else asked
    std::optional<struct stat> kept;  // the existing regular file, whose owner is kept
    std::optional<struct stat> entry; // whatever is at the path now
};
WriteTarget inspectWriteTarget(const std::filesystem::path& file, mode_t permissions);

// A new file beside the target, created at exactly the target's mode, with the target's owner
// where that is allowed, holding the bytes and flushed to the disk. Unless handed over, the
// destructor removes whatever is then at its path. Creation errors are PlatformError naming
// the target.
class ReplacementFile {
public:
    ReplacementFile(const std::filesystem::path& target, const WriteTarget& how, const Bytes& bytes);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    // The new file's identity, to find it again after a rename or an exchange.
    const FileIdentity& identity() const noexcept { return identity_; }
    // The path no longer needs cleaning up (the file moved to the target, or was removed).
    void handOver() noexcept { path_.clear(); }

private:
    std::filesystem::path path_;
    FileIdentity identity_;
};

} // namespace corvanelle::detail
