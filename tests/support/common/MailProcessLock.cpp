#include "tests/support/common/MailProcessLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace corvanelle::testing {

MailProcessLock::MailProcessLock() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string path =
        std::string(runtime && *runtime ? runtime : "/tmp") + "/corvanelle-mail-tests.lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0)
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
}

MailProcessLock::~MailProcessLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace corvanelle::testing
