#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvanelle {

// Starts `executable` with exactly `arguments` (the program's own name first), never through a
// shell and never searched for on PATH: in a new session, as a child of no process of ours (so
// nothing of ours has to reap it), with standard input from /dev/null, default signal
// handling, no blocked signals, none of our other file descriptors but `inherited` (passed on
// under their numbers), and our environment. Standard output and error are ours, or `output`
// for both when it is given. Returns the started process's id once its program is running.
// Throws PlatformError when the program cannot be started (the errno of the failed step, e.g.
// ENOENT or EACCES from exec).
int launchDetached(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                   const std::vector<int>& inherited = {}, int output = -1);

} // namespace corvanelle
