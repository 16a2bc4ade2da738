#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/UniqueFd.h"
#include "CorvanelleCore/platform/ImmutableFlag.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

namespace corvanelle {

namespace {

// FS_IMMUTABLE_FL through the inode-flags ioctls. Setting or clearing it needs
// CAP_LINUX_IMMUTABLE; without it the kernel's EPERM is thrown.
class LinuxImmutableFlag final : public ImmutableFlag {
public:
    bool isSet(const std::filesystem::path& file) const override {
        const UniqueFd fd = openForFlags(file);
        if (!fd.valid()) {
            if (errno == ELOOP)
                return false; // a symbolic link carries no flags of its own
            throw PlatformError::fromErrno("open", file);
        }
        int flags = 0;
        if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) {
            if (noFlags(errno))
                return false;
            throw PlatformError::fromErrno("read flags of", file);
        }
        return (flags & FS_IMMUTABLE_FL) != 0;
    }

    void set(const std::filesystem::path& file, bool on) const override {
        const UniqueFd fd = openForFlags(file);
        if (!fd.valid())
            throw PlatformError::fromErrno("open", file);
        int flags = 0;
        if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) {
            if (!on && noFlags(errno))
                return; // nothing to clear where there are no flags
            throw PlatformError::fromErrno("read flags of", file);
        }
        const int wanted = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        if (wanted == flags)
            return;
        if (::ioctl(fd.get(), FS_IOC_SETFLAGS, &wanted) != 0)
            throw PlatformError::fromErrno(on ? "lock" : "unlock", file);
    }

private:
    // Non-blocking so that a FIFO never waits for a writer; never through a symbolic link, so
    // a link planted in the store cannot move the flag onto a file elsewhere.
    static UniqueFd openForFlags(const std::filesystem::path& file) {
        return UniqueFd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    }

    static bool noFlags(int error) {
        return error == ENOTTY || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
    }
};

} // namespace

const ImmutableFlag& systemImmutableFlag() {
    static const LinuxImmutableFlag flag;
    return flag;
}

} // namespace corvanelle
