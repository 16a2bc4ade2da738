#pragma once

#include <chrono>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace corvanelle::testing {

// For its scope, makes this process the parent that adopts its orphaned descendants, so that
// the detached processes a test starts are reaped here instead of lingering as zombies (the
// system's first process does not reap them on every machine). Going away it stops every
// child still running (adopted or not) and reaps them all.
class Subreaper {
public:
    Subreaper();
    ~Subreaper();
    Subreaper(const Subreaper&) = delete;
    Subreaper& operator=(const Subreaper&) = delete;

    // Waits for a child to end; its wait status, none after `timeout`.
    static std::optional<int> waitFor(pid_t child, std::chrono::milliseconds timeout);
    // Ends a child with SIGKILL and reaps it.
    static void killAndReap(pid_t child);
};

} // namespace corvanelle::testing
