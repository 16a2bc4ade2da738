/*
 * Puts LC_NUMERIC in de_DE.UTF-8 for the object's lifetime, compiling that locale with localedef
 * into a temporary folder named through LOCPATH when the system lacks it.
 */
#include "tests/support/common/GermanNumericLocale.h"

#include <clocale>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace corvanelle::testing {

namespace {

constexpr const char* localeName = "de_DE.UTF-8";

// posix_spawnp finds localedef on PATH; only a start that succeeds and an exit code of 0 give
// true.
bool compileLocale(const std::filesystem::path& folder) {
    const std::string output = (folder / localeName).string();
    const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", output.c_str(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

GermanNumericLocale::GermanNumericLocale() {
    // The system's own locale first; the compile is tried only when it is missing.
    if (std::setlocale(LC_NUMERIC, localeName) == nullptr) {
        compiled_ = std::make_unique<TempDir>();
        if (!compileLocale(compiled_->path()))
            return;
        ::setenv("LOCPATH", compiled_->path().c_str(), 1);
        // LOCPATH is set before this second try so the C library looks in the temporary folder.
        if (std::setlocale(LC_NUMERIC, localeName) == nullptr)
            return;
    }
    // Reached only when one of the two setlocale calls succeeded.
    available_ = true;
}

GermanNumericLocale::~GermanNumericLocale() {
    std::setlocale(LC_NUMERIC, "C");
    // Unset whenever a temporary folder was made, whether or not the compile worked.
    if (compiled_)
        ::unsetenv("LOCPATH");
}

} // namespace corvanelle::testing
