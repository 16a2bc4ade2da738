/*
 * Keeps only the pids of sleepers that actually started, so size() may be smaller than count. The
 * destructor kills every sleeper before reaping any, so no waitpid waits on a sleeper that is
 * still running.
 */
#include "tests/support/common/ProcessCrowd.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace corvanelle::testing {

ProcessCrowd::ProcessCrowd(int count) {
    char program[] = "/bin/sleep";
    char seconds[] = "3600";
    char* arguments[] = {program, seconds, nullptr};
    for (int i = 0; i < count; ++i) {
        pid_t pid = -1;
        if (::posix_spawn(&pid, program, nullptr, nullptr, arguments, environ) == 0)
            pids_.push_back(pid);
    }
}

ProcessCrowd::~ProcessCrowd() {
    for (const pid_t pid : pids_)
        ::kill(pid, SIGKILL);
    for (const pid_t pid : pids_)
        ::waitpid(pid, nullptr, 0);
}

} // namespace corvanelle::testing
