/*
 * Starts throwaway processes that carry a chosen name. One kind is a renamed copy of sleep,
 * spawned for ten minutes. The other is a forked child that switches to the given ids, renames
 * itself with prctl and pauses. The forked kind reports over a pipe whether it succeeded before
 * the constructor returns. Both the failure path and the destructor go through stop(), which kills
 * and reaps the child; a pid_ of -1 means nothing is left to reap.
 */
#include "tests/support/common/NamedProcess.h"

#include "tests/support/common/ProcessName.h"

#include <cerrno>
#include <csignal>
#include <grp.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvanelle::testing {

NamedProcess::NamedProcess(const std::filesystem::path& folder, const std::string& name) {
    const std::filesystem::path program = folder / name;
    std::filesystem::copy_file("/bin/sleep", program, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::string arg0 = program.string();
    std::string seconds = "600";
    char* argv[] = {arg0.data(), seconds.data(), nullptr};
    const int error = ::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0)
        throw std::runtime_error("cannot start " + arg0 + ": " + std::to_string(error));
    waitUntilNamed(pid_, name);
}

NamedProcess::NamedProcess(const std::string& name, uid_t uid, gid_t gid) {
    int ready[2];
    if (::pipe(ready) != 0)
        throw std::runtime_error("cannot make a pipe for " + name);
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("cannot fork for " + name);
    if (pid_ == 0) {
        // Only system calls from here on: the parent may have other threads.
        ::close(ready[0]);
        // The groups and the gid are changed before setuid, while the process still has the rights
        // that setuid gives up. The name is set last, so a '1' means every step succeeded.
        const char ok = (::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 &&
                         ::prctl(PR_SET_NAME, name.c_str(), 0, 0, 0) == 0)
                            ? '1'
                            : '0';
        (void)!::write(ready[1], &ok, 1);
        ::close(ready[1]);
        // The child stays here until stop() sends SIGKILL. pause only returns after a signal that
        // was handled, hence the loop.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = '0';
    const bool read = ::read(ready[0], &ok, 1) == 1;
    ::close(ready[0]);
    // The child may die before writing, so read returns 0, or it may send '0'. Either case kills
    // and reaps the child before the throw.
    if (!read || ok != '1') {
        stop();
        throw std::runtime_error("cannot run " + name + " as uid " + std::to_string(uid));
    }
}

NamedProcess::~NamedProcess() {
    stop();
}

void NamedProcess::stop() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

} // namespace corvanelle::testing
