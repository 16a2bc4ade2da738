#pragma once

#include <filesystem>
#include <sys/types.h>

namespace corvanelle {

// The mover's copy of the application, made beside its destination under a random name that
// nobody could have prepared: created with O_CREAT|O_EXCL|O_NOFOLLOW (never through a planted
// link or into someone else's file), written and flushed through its own descriptor, and put
// in place only as the very file written. A copy that was not put in place is removed, while
// its name still holds it. Never throws.
class AppMoverCopy {
public:
    // Copies `source` (its bytes and permission bits) into a new file in `destination`'s folder.
    AppMoverCopy(const std::filesystem::path& source, const std::filesystem::path& destination);
    ~AppMoverCopy();
    AppMoverCopy(const AppMoverCopy&) = delete;
    AppMoverCopy& operator=(const AppMoverCopy&) = delete;

    // Whether the copy was written and flushed.
    bool written() const { return written_; }
    // The temporary file's path; empty when none could be created.
    const std::filesystem::path& path() const { return path_; }
    // Whether `path` names, without following a link, the regular file this copy wrote.
    bool isOurs(const std::filesystem::path& path) const;
    // Renames the copy onto `destination` and checks that what stands there now is the file
    // written. False when the copy was not written, its name no longer holds it, the rename
    // failed, or something else took the destination's place in between.
    bool putInPlace(const std::filesystem::path& destination);

private:
    std::filesystem::path path_;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool written_ = false;
    bool placed_ = false;
};

} // namespace corvanelle
