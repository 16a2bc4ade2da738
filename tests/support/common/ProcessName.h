#pragma once

#include <string_view>
#include <sys/types.h>

namespace corvanelle::testing {

// Waits (up to a few seconds) until the process shows `name` as its name. posix_spawn returns
// as soon as the child has let go of the parent's memory during exec, a moment before the
// kernel gives it the new program's name; a test that looks for the name at once may miss it.
void waitUntilNamed(pid_t pid, std::string_view name);

} // namespace corvanelle::testing
