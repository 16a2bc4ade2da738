/*
 * Implements atomic exchange and no-replace rename with renameat2, on paths taken relative to the
 * current directory. Where the kernel or file system does not offer the flag it answers false, so
 * that callers can take another path. Any other failure throws PlatformError naming the
 * destination.
 */
#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/platform/FileExchange.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace corvanelle {

namespace {

// renameat2 with RENAME_EXCHANGE or RENAME_NOREPLACE. File systems without them answer EINVAL
// (or EOPNOTSUPP), kernels without the call ENOSYS.
class LinuxFileExchange final : public FileExchange {
public:
    bool exchange(const std::filesystem::path& first, const std::filesystem::path& second) const override {
        return rename(first, second, RENAME_EXCHANGE, "exchange");
    }

    bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) const override {
        return rename(from, to, RENAME_NOREPLACE, "create");
    }

private:
    static bool rename(const std::filesystem::path& from, const std::filesystem::path& to, unsigned flags,
                       const char* operation) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0)
            return true;
        // Only these codes mean "not offered". EEXIST from a no-replace rename, or ENOENT from an
        // exchange, is thrown.
        if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
            return false;
        throw PlatformError::fromErrno(operation, to);
    }
};

} // namespace

const FileExchange& systemFileExchange() {
    static const LinuxFileExchange exchange;
    return exchange;
}

} // namespace corvanelle
