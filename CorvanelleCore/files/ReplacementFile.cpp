/*
 * Prepares the new file that a guarded write later swaps in. inspectWriteTarget looks at what is
 * at the name now and decides the mode, and whether ownership and attributes are carried over.
 * ReplacementFile then creates a uniquely named file beside the target, fills and flushes it, and
 * records its device and inode so the swap can be checked afterwards. The destructor removes the
 * file at path_ whenever path_ is not empty.
 */
#include "CorvanelleCore/files/detail/ReplacementFile.h"

#include "CorvanelleCore/files/ExtendedAttributes.h"
#include "CorvanelleCore/files/FileChanges.h"
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/files/TemporaryFiles.h"
#include "CorvanelleCore/files/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace corvanelle::detail {

namespace {

using std::filesystem::path;

void writeAll(int fd, const Bytes& bytes, const path& file) {
    // write may accept fewer bytes than asked for. The loop continues from where it stopped, and a
    // call interrupted by a signal is simply retried.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw PlatformError::fromErrno("write", file);
        }
        done += static_cast<std::size_t>(n);
    }
}

// Creates a fresh file beside `target`, at most `mode` from the first moment (the umask can
// only narrow it; the caller sets the exact mode on the descriptor).
UniqueFd createBeside(const path& target, mode_t mode, path& created) {
    // A name that is already taken (EEXIST) is retried with a fresh random name, up to 17 opens in
    // all; any other failure is thrown at once.
    for (int attempt = 0;; ++attempt) {
        created = TemporaryFiles::nameBeside(target);
        FileChanges::announce(FileChanges::Step::createTemporary, target, created);
        UniqueFd fd(
            ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777));
        if (fd.valid())
            return fd;
        if (errno != EEXIST || attempt >= 16)
            throw PlatformError::fromErrno("create temporary file for", target);
    }
}

} // namespace

std::optional<struct stat> entryAt(const path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) == 0)
        return info;
    // Only absence counts as an answer; any other lstat failure is thrown. Because lstat does not
    // follow a link, the result describes the link itself.
    if (errno == ENOENT)
        return std::nullopt;
    throw PlatformError::fromErrno("inspect", file);
}

FileIdentity identityOf(const struct stat& info) {
    return {info.st_dev, info.st_ino};
}

WriteTarget inspectWriteTarget(const path& file, mode_t permissions) {
    // A path ending in a separator names no file, so it is refused the same way as a folder.
    if (file.filename().empty())
        throw PlatformError(EISDIR, "write", file);
    WriteTarget target;
    target.mode = permissions & 07777;
    target.entry = entryAt(file);
    if (target.entry) {
        if (S_ISDIR(target.entry->st_mode))
            throw PlatformError(EISDIR, "write", file);
        if (FileOps::isLocked(file))
            throw SpikeError::foreignFileLocked(file.string());
        // Only a regular file passes on its permissions and ownership. A link or other entry at
        // the name is replaced with a file at the caller's mode.
        if (S_ISREG(target.entry->st_mode)) {
            target.mode = target.entry->st_mode & 07777;
            target.kept = target.entry;
        }
    }
    return target;
}

ReplacementFile::ReplacementFile(const std::filesystem::path& target, const WriteTarget& how,
                                 const Bytes& bytes) {
    std::filesystem::path created;
    UniqueFd fd = createBeside(target, how.mode, created);
    path_ = created;
    try {
        const auto& kept = how.kept;
        if (kept && (kept->st_uid != ::geteuid() || kept->st_gid != ::getegid())) {
            // Keeping the owner needs privilege; without it the file becomes ours.
            if (::fchown(fd.get(), kept->st_uid, kept->st_gid) != 0) {
            }
        }
        // The umask may have narrowed the mode at creation. For example, a kept 0644 under umask
        // 077 is created as 0600 and is restored to 0644 here.
        if (::fchmod(fd.get(), how.mode) != 0)
            throw PlatformError::fromErrno("set permissions of", target);
        if (kept)
            copyUserAttributes(target, fd.get());
        writeAll(fd.get(), bytes, target);
        FileChanges::announce(FileChanges::Step::flushFile, target, created);
        if (::fsync(fd.get()) != 0)
            throw PlatformError::fromErrno("flush", target);
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0)
            throw PlatformError::fromErrno("inspect", created);
        // Device and inode still identify this file after a rename, so the swap can confirm which
        // file sits under which name.
        identity_ = identityOf(info);
        // close can report a deferred write error, so its result is checked. release hands the
        // descriptor over so that UniqueFd does not close it a second time.
        if (::close(fd.release()) != 0)
            throw PlatformError::fromErrno("close", target);
    } catch (...) {
        // The destructor never runs for a constructor that throws, so the half-made file is
        // removed here before the error is passed on.
        FileChanges::removeQuietly(created);
        throw;
    }
}

ReplacementFile::~ReplacementFile() {
    if (!path_.empty())
        FileChanges::removeQuietly(path_);
}

} // namespace corvanelle::detail
