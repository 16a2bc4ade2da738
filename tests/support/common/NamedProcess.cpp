#include "tests/support/common/NamedProcess.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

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
