/*
 * Sets up a copy of tail named Mail in the folder, creates the followed file, and spawns the copy
 * with -f on that file. It then waits until the kernel shows the name Mail for the child. pid_
 * stays positive while the child still needs reaping, and waitForEnd sets it to -1 once it has
 * reaped the child, so the destructor skips it.
 */
#include "tests/support/common/MailStandIn.h"

#include "tests/support/common/ProcessName.h"
#include "tests/support/common/Subreaper.h"
#include "tests/support/common/TestFiles.h"

#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

extern char** environ;

namespace corvanelle::testing {

MailStandIn::MailStandIn(const std::filesystem::path& folder, const std::string& followed)
    : program_(folder / "Mail") {
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file("/usr/bin/tail", program_, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
    writeBytes(folder / followed, "");
    arguments_ = {program_.string(), "-f", (folder / followed).string()};

    // These pointers point into the member arguments_, which stays alive longer than the spawn
    // call.
    std::vector<char*> argv;
    for (std::string& argument : arguments_)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int error = ::posix_spawn(&pid_, program_.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0)
        throw std::runtime_error("cannot start " + program_.string() + ": " + std::to_string(error));
    waitUntilNamed(pid_, "Mail");
}

MailStandIn::~MailStandIn() {
    if (pid_ > 0)
        Subreaper::killAndReap(pid_);
}

// pid_ is cleared only after a reap. After a timeout the child is still running, and the
// destructor later kills and reaps it.
std::optional<int> MailStandIn::waitForEnd(std::chrono::milliseconds timeout) {
    const auto status = Subreaper::waitFor(pid_, timeout);
    if (!status)
        return std::nullopt;
    pid_ = -1;
    return WIFSIGNALED(*status) ? WTERMSIG(*status) : 0;
}

} // namespace corvanelle::testing
