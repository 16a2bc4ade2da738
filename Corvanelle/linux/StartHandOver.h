#pragma once

#include "Corvanelle/linux/InstanceLock.h"
#include "Corvanelle/linux/InstancePlace.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// How `corvanelle`, once its start serves, starts the application program and hands it the
// instance without the message ever reaching a command line: the program runs detached (a
// session of its own, a child of no process that waits for it), the instance lock stays open
// across, and the lock's folder, the socket and the message go through a pipe; the program says
// through a second pipe when it serves, and only then does the start end, with 0. So a launcher
// that waits for the start (and may show the link on its own command line meanwhile) gets its
// answer as soon as the application serves, and not at its end. Until it serves, the program's
// standard output and error are a third pipe, which the start copies to its own standard error
// (its messages reach whoever started it); then they go to the desktop's log (DesktopLog.h), so
// the program never holds the start's own output, and a launcher that reads it to its end (a
// command substitution, ssh) returns with the start. The environment names the three handed
// descriptors only. Plain system calls on both sides.
namespace corvanelle::StartHandOver {

// Names the descriptors: "<lock> <message pipe> <serving pipe>".
inline constexpr const char* descriptorsVariable = "CORVANELLE_HANDOVER";
// The program the user starts (`corvanelle`), for whoever must start it again (the login item).
inline constexpr const char* programVariable = "CORVANELLE_PROGRAM";

// Starts `application` as above, handing it `lock`, the place's socket to listen on (and why it
// lies there) and `message`, and returns once it serves. Throws SingleInstanceError saying why when it cannot
// be started, ends before it serves, or has not served within `limit` (then it may still come up).
void startApplication(const std::filesystem::path& application, InstanceLock lock, const InstancePlace& place,
                      std::string_view message, std::chrono::milliseconds limit);

struct Taken {
    InstanceLock lock;
    InstancePlace place;
    std::string message;
    // Where to say that the application serves (announceServing()); closed on exec.
    int serving = -1;
};
// In the application program: what startApplication() handed over, taken once (the variable is
// removed, the lock is closed again on exec); none when this process was started otherwise.
// Throws SingleInstanceError when the hand-over is announced but unreadable or not locked.
std::optional<Taken> take();

// Tells the start that is waiting on `serving` that the application serves, and closes it;
// first puts the desktop's log in place of standard output and error (the start's pipe).
void announceServing(int serving);

} // namespace corvanelle::StartHandOver
