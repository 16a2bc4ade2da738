/*
 * Chooses and checks the folder of the instance lock and the path of the socket. lockFolder takes
 * $CORVANELLE_INSTANCE_FOLDER or else a folder below the user's home. It finds the home by parsing
 * the passwd file directly, falling back to $HOME only when that is this user's folder. Missing
 * folders are created with mode 0700, and the result must pass refusal(). instancePlace adds the
 * socket in $XDG_RUNTIME_DIR only when that folder passes refusal() too; otherwise it records in
 * socketNote why not.
 */
#include "Corvanelle/linux/RuntimeFolder.h"

#include "Corvanelle/linux/InstanceLock.h"
#include "Corvanelle/platform/SingleInstanceError.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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
    // A relative or empty value counts as unset.
    if (!value || value[0] != '/')
        return std::nullopt;
    return fs::path(value);
}

bool ownedByUs(const fs::path& folder) {
    struct stat facts {};
    // stat follows symbolic links, so a link to one of this user's folders passes this check.
    return ::stat(folder.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode) && facts.st_uid == ::geteuid();
}

// This user's home: the passwd file's, read as a file (`corvanelle` is linked statically, and
// getpwuid() there would load the name-service libraries at run time). A user the file does not
// name (a directory service's) has only $HOME to go by, and only where it is theirs.
fs::path userHome(const fs::path& passwd) {
    if (const auto home = homeInPasswd(passwd, ::getuid()))
        return *home;
    if (const auto home = absoluteFromEnvironment("HOME"); home && ownedByUs(*home))
        return *home;
    throw SingleInstanceError(passwd.string() + " names no home folder for uid " +
                              std::to_string(::getuid()) +
                              ", and $HOME is not a folder of this user: there is no place for the "
                              "instance lock.");
}

// Creates every missing folder below `base` down to `base` / `below`, each with mode 0700.
// Throws SingleInstanceError naming the folder, followed by `advice`.
void createFolders(const fs::path& base, const fs::path& below, const std::string& advice) {
    fs::path made = base;
    // Iterating a relative path yields its components, e.g. ".local", "state", "Corvanelle",
    // "instance", each made in turn.
    for (const fs::path& part : below) {
        made /= part;
        // EEXIST lets parts that exist pass whatever they are; the final folder's kind, owner and
        // mode are checked by refusal() afterwards.
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
            throw SingleInstanceError("Cannot create the folder " + made.string() +
                                      " for the instance lock: " + std::strerror(errno) + advice);
    }
}

// The lock folder in the home folder that `passwd` names: made where missing, but never the home
// itself (a system user's "/nonexistent" stays so).
fs::path lockFolderInHome(const fs::path& passwd) {
    const fs::path home = userHome(passwd);
    const fs::path below = fs::path(".local") / "state" / "Corvanelle" / "instance";
    const std::string advice = std::string(". Set ") + instanceFolderVariable +
                               " to a private folder of yours (mode 0700) to keep the lock there.";
    struct stat facts {};
    // The home must exist already; createFolders makes only the folders below it.
    if (::stat(home.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode))
        throw SingleInstanceError("Your home folder " + home.string() + " (from " + passwd.string() +
                                  ") is not there, so there is no place for the instance lock " +
                                  instanceLockPath(home / below).string() + advice);
    createFolders(home, below, advice);
    return home / below;
}

std::string octal(mode_t mode) {
    char text[8];
    // The mask keeps the permission bits and the setuid, setgid and sticky bits, so mode 040755
    // prints as "0755".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

} // namespace

std::optional<std::string> refusal(const fs::path& folder) {
    struct stat facts {};
    // lstat reports a link itself rather than its target, so the next check can refuse it.
    if (::lstat(folder.c_str(), &facts) != 0)
        return std::string(errno == ENOENT ? "does not exist" : std::strerror(errno));
    if (S_ISLNK(facts.st_mode))
        return std::string("is a symbolic link");
    if (!S_ISDIR(facts.st_mode))
        return std::string("is not a folder");
    if (facts.st_uid != ::geteuid())
        return "is owned by uid " + std::to_string(facts.st_uid) + ", not by you (uid " +
               std::to_string(::geteuid()) + ")";
    // The comparison is exact: 0750 and 01700 are refused as well as 0755.
    if ((facts.st_mode & 07777) != 0700)
        return "has mode " + octal(facts.st_mode) + " instead of 0700";
    return std::nullopt;
}

std::optional<fs::path> homeInPasswd(const fs::path& passwd, uid_t uid) {
    std::ifstream file(passwd);
    const std::string wanted = std::to_string(uid);
    std::string line;
    while (std::getline(file, line)) {
        // name:password:uid:gid:comment:home:shell
        std::vector<std::string> fields;
        std::istringstream parts(line);
        // Splitting on ':' drops an empty last field (no shell), which is why six fields suffice.
        for (std::string field; std::getline(parts, field, ':');)
            fields.push_back(field);
        // The first matching line wins. The uid is compared as text, so "01000" does not match uid
        // 1000.
        if (fields.size() >= 6 && fields[2] == wanted && fields[5].starts_with('/'))
            return fs::path(fields[5]);
    }
    return std::nullopt;
}

fs::path lockFolder(const fs::path& passwd) {
    const char* named = std::getenv(instanceFolderVariable);
    // A relative value is refused before anything is created.
    if (named && named[0] != '/')
        throw SingleInstanceError(std::string("$") + instanceFolderVariable + " (" + named +
                                  ") is not an absolute path.");
    if (named)
        createFolders("/", fs::path(named).relative_path(), ".");
    const fs::path folder = named ? fs::path(named) : lockFolderInHome(passwd);
    if (const auto why = refusal(folder))
        throw SingleInstanceError("The instance folder " + folder.string() + " " + *why +
                                  "; it must be a private folder of this user (mode 0700, no link).");
    return folder;
}

InstancePlace instancePlace() {
    InstancePlace place = InstancePlace::inFolder(lockFolder());
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty value is treated like an unset one.
    if (!runtime || !*runtime)
        place.socketNote = "$XDG_RUNTIME_DIR is not set";
    else if (runtime[0] != '/')
        place.socketNote = std::string("$XDG_RUNTIME_DIR (") + runtime + ") is not an absolute path";
    else if (const auto why = refusal(runtime))
        place.socketNote = std::string("$XDG_RUNTIME_DIR (") + runtime + ") " + *why;
    else
        place.socket = fs::path(runtime) / "corvanelle.socket";
    return place;
}

} // namespace corvanelle::RuntimeFolder
