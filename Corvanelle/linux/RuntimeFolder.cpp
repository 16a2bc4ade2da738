#include "Corvanelle/linux/RuntimeFolder.h"

#include "Corvanelle/platform/SingleInstanceError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace corvanelle::RuntimeFolder {

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return std::nullopt;
    return fs::path(value);
}

fs::path homeFolder() {
    if (const auto home = absoluteFromEnvironment("HOME"))
        return *home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return entry->pw_dir;
    throw SingleInstanceError(
        "There is no home folder for this user ($HOME) to keep the instance socket in.");
}

// Creates every missing folder down to `folder`, each with mode 0700.
void createFolders(const fs::path& folder) {
    fs::path made;
    for (const fs::path& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
            throw SingleInstanceError("Cannot create the folder " + made.string() + ": " +
                                      std::strerror(errno));
    }
}

} // namespace

bool isPrivate(const fs::path& folder) {
    struct stat facts {};
    return ::lstat(folder.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode) && facts.st_uid == ::geteuid() &&
           (facts.st_mode & 07777) == 0700;
}

fs::path instanceFolder() {
    if (const auto runtime = absoluteFromEnvironment("XDG_RUNTIME_DIR"); runtime && isPrivate(*runtime))
        return *runtime;
    const fs::path cache = absoluteFromEnvironment("XDG_CACHE_HOME").value_or(homeFolder() / ".cache");
    const fs::path folder = cache / "Corvanelle" / "runtime";
    createFolders(folder);
    if (!isPrivate(folder))
        throw SingleInstanceError(
            "The folder " + folder.string() +
            " is not a private folder of this user (mode 0700, no link); not using it.");
    return folder;
}

} // namespace corvanelle::RuntimeFolder
