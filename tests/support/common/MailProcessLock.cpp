#include "tests/support/common/MailProcessLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvanelle::testing {

namespace {

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& what) {
    throw std::runtime_error("Mail process lock " + file.string() + ": " + what);
}

} // namespace

MailProcessLock::MailProcessLock() : MailProcessLock(sharedPath()) {}

MailProcessLock::MailProcessLock(const std::filesystem::path& file) {
    // O_NOFOLLOW: in a shared folder a planted link must not make us create or lock its target;
    // O_NONBLOCK: a planted pipe must not hang the open.
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd_ < 0)
        fail(file, std::strerror(errno));
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        const std::string owner = std::to_string(info.st_uid);
        ::close(fd_);
        fail(file, "not a regular file of user " + std::to_string(::geteuid()) + " (owner " + owner +
                       "); remove it");
    }
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int error = errno;
            ::close(fd_);
            fail(file, std::strerror(error));
        }
    }
}

MailProcessLock::~MailProcessLock() {
    ::close(fd_);
}

std::filesystem::path MailProcessLock::sharedPath() {
    // Not $TMPDIR, $HOME or the runtime folder: each run may set its own.
    return "/tmp/corvanelle-mail-tests-" + std::to_string(::geteuid()) + ".lock";
}

} // namespace corvanelle::testing
