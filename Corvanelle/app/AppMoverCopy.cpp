/*
 * Copies a file beside its destination under a fresh random name and renames it into place. The
 * constructor checks that the source is a regular file, creates the new file exclusively, records
 * its device and inode from the open descriptor, then copies the bytes, sets the permission bits
 * and flushes. putInPlace and the destructor compare the file now at a path with that recorded
 * device and inode, so they only rename or unlink the very file that was written.
 */
#include "Corvanelle/app/AppMoverCopy.h"

#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvanelle {

namespace fs = std::filesystem;

namespace {

// Retries a call interrupted by a signal.
template <typename Call> auto retried(Call call) {
    // Calls again only while the call failed with EINTR; any other failure, or a success, is
    // returned as it is.
    auto result = call();
    while (result < 0 && errno == EINTR)
        result = call();
    return result;
}

// "<destination>.part-<16 random hex digits>".
fs::path randomNameBeside(const fs::path& destination) {
    // Sixteen hex digits plus the terminating NUL; %016llx pads with zeros, so a value of 0x1f
    // gives "000000000000001f" and every name has the same length.
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx",
                  static_cast<unsigned long long>(QRandomGenerator::system()->generate64()));
    fs::path name = destination;
    name += std::string(".part-") + suffix;
    return name;
}

bool copyBytes(int from, int to) {
    // One 1 MiB buffer, reused for every read.
    std::vector<char> buffer(1 << 20);
    while (true) {
        const ssize_t got = retried([&] { return ::read(from, buffer.data(), buffer.size()); });
        if (got < 0)
            return false;
        // A read of zero bytes is the end of the source, so the copy is complete.
        if (got == 0)
            return true;
        // A write may take fewer bytes than asked, so this loops from `done`. For example, with
        // 1048576 bytes read and 600000 written, the next write starts at offset 600000 with the
        // remaining 448576.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                retried([&] { return ::write(to, buffer.data() + done, std::size_t(got - done)); });
            if (put < 0)
                return false;
            done += put;
        }
    }
}

} // namespace

AppMoverCopy::AppMoverCopy(const fs::path& source, const fs::path& destination) {
    const int in = retried([&] { return ::open(source.c_str(), O_RDONLY | O_CLOEXEC); });
    struct stat from {};
    // A directory or device is refused, like a source that cannot be opened; written_ stays false.
    if (in < 0 || ::fstat(in, &from) != 0 || !S_ISREG(from.st_mode)) {
        if (in >= 0)
            ::close(in);
        return;
    }
    // A name taken already (by chance, or planted) is never opened: another name is drawn.
    for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
        const fs::path candidate = randomNameBeside(destination);
        fd_ = retried([&] {
            return ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        });
        if (fd_ >= 0)
            path_ = candidate;
        else if (errno != EEXIST)
            break;
    }
    struct stat created {};
    if (fd_ >= 0 && ::fstat(fd_, &created) == 0) {
        device_ = created.st_dev;
        inode_ = created.st_ino;
        // Only the 0777 bits of the source are kept. The && chain stops at the first failure, and
        // fsync runs before the copy counts as written.
        written_ = copyBytes(in, fd_) && ::fchmod(fd_, from.st_mode & 0777) == 0 && ::fsync(fd_) == 0;
    }
    ::close(in);
}

AppMoverCopy::~AppMoverCopy() {
    // Only our own file is removed: a name that now holds something else is left alone.
    if (!placed_ && !path_.empty() && isOurs(path_))
        ::unlink(path_.c_str());
    // The descriptor is closed only after the unlink check, because isOurs needs fd_ to still be
    // open.
    if (fd_ >= 0)
        ::close(fd_);
}

bool AppMoverCopy::isOurs(const fs::path& path) const {
    // lstat does not follow a link, so a link standing at the name is not a regular file and is
    // never taken for the copy.
    struct stat now {};
    return fd_ >= 0 && ::lstat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == device_ &&
           now.st_ino == inode_;
}

bool AppMoverCopy::putInPlace(const fs::path& destination) {
    if (!written_ || !isOurs(path_))
        return false;
    // The copy sits in the destination's own folder, so this rename replaces the destination in
    // one step.
    if (::rename(path_.c_str(), destination.c_str()) != 0)
        return false;
    // After the rename the temporary name no longer holds the copy, so the destructor must not
    // unlink it, even when the check below fails.
    placed_ = true;
    return isOurs(destination);
}

} // namespace corvanelle
