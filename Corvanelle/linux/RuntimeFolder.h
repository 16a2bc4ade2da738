#pragma once

#include <filesystem>

// The folder that holds the single instance's lock and socket. It must be this user's alone: a
// folder that another user created first (the shared fallback under /tmp, for one) would let
// them block every start or read the links handed over.
namespace corvanelle::RuntimeFolder {

// Whether `folder` is a real folder (not a symbolic link, checked with lstat) owned by this
// process's uid with mode 0700 exactly.
bool isPrivate(const std::filesystem::path& folder);

// $XDG_RUNTIME_DIR when it is absolute and private; otherwise "Corvanelle/runtime" under the
// user's cache folder ($XDG_CACHE_HOME, else ~/.cache), created with mode 0700 where missing.
// Plain system calls only (a start runs this before any Qt library is loaded). Throws
// SingleInstanceError naming the folder when the fallback is missing and cannot be made, or is
// not private.
std::filesystem::path instanceFolder();

} // namespace corvanelle::RuntimeFolder
