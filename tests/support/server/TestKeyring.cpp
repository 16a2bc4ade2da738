#include "tests/support/server/TestKeyring.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace corvanelle::testing {

bool testKeyringAvailable() {
    const char* up = std::getenv("CORVANELLE_SERVICES_UP");
    return up && std::string(up) == "1";
}

KeyringLock::KeyringLock(bool exclusive) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string path = std::string(runtime ? runtime : "/tmp") + "/corvanelle-keyring-tests.lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0)
        ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
}

KeyringLock::~KeyringLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace corvanelle::testing
