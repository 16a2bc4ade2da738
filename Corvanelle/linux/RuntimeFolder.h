#pragma once

#include "Corvanelle/linux/InstancePlace.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

// Where this user's single instance lives. The lock decides which start serves, so it must be
// the same for every start of the user whatever its environment (a desktop session, `su -`, ssh):
// it lies in the home folder that /etc/passwd names, never where XDG_RUNTIME_DIR, XDG_CACHE_HOME
// or HOME point. The socket lies in $XDG_RUNTIME_DIR where that is ours; the serving instance
// records beside the lock where it listens, so a start of another environment finds it. Every
// folder used must be this user's alone: one that another user made first would let them block
// every start or read the links handed over. Plain system calls only (a start runs this before
// any Qt library is loaded).
namespace corvanelle::RuntimeFolder {

// Names the lock's folder in place of the one in the passwd home: for tests and scripts that run
// the application in a home of their own, beside the user's own instance.
inline constexpr const char* instanceFolderVariable = "CORVANELLE_INSTANCE_FOLDER";

// Why `folder` is not a private folder of this user (checked with lstat: a real folder, not a
// symbolic link, owned by this process's uid, mode 0700 exactly), e.g. "has mode 0755 instead of
// 0700"; none when it is.
std::optional<std::string> refusal(const std::filesystem::path& folder);
inline bool isPrivate(const std::filesystem::path& folder) {
    return !refusal(folder);
}

// The home folder of `uid` in the passwd file `passwd`; none when the file names no such user or
// no absolute home.
std::optional<std::filesystem::path> homeInPasswd(const std::filesystem::path& passwd, uid_t uid);

// The folder of the instance lock: $CORVANELLE_INSTANCE_FOLDER when set, else
// ".local/state/Corvanelle/instance" in the home folder that the passwd file names for this
// user (or in $HOME only when the file does not name the user and $HOME is theirs). Created
// with mode 0700 where missing, below the home folder, which is never made. Throws
// SingleInstanceError saying which folder and why when there is none or it is not private; one
// in the home names the lock and the variable that puts it elsewhere.
std::filesystem::path lockFolder(const std::filesystem::path& passwd = "/etc/passwd");

// The lock folder and, for the socket, $XDG_RUNTIME_DIR when it is absolute and private, else
// the lock folder (the place's note says why the runtime folder was not taken). Throws as
// lockFolder() does.
InstancePlace instancePlace();

} // namespace corvanelle::RuntimeFolder
