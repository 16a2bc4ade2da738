#include "Corvanelle/linux/RuntimeFolder.h"

#include "Corvanelle/platform/SingleInstanceError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvanelle::RuntimeFolder {

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return std::nullopt;
    return fs::path(value);
}

// This user's home folder in /etc/passwd, read as a file: `corvanelle` is linked statically, and
// getpwuid() there would load the name-service libraries at run time.
std::optional<fs::path> homeInPasswd() {
    std::ifstream passwd("/etc/passwd");
    const std::string uid = std::to_string(::getuid());
    std::string line;
    while (std::getline(passwd, line)) {
        // name:password:uid:gid:comment:home:shell
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ':');)
            fields.push_back(field);
        if (fields.size() >= 6 && fields[2] == uid && fields[5].starts_with('/'))
            return fs::path(fields[5]);
    }
    return std::nullopt;
}

fs::path homeFolder() {
    if (const auto home = absoluteFromEnvironment("HOME"))
        return *home;
    if (const auto home = homeInPasswd())
        return *home;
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
