#pragma once

#include "Corvanelle/linux/InstanceLock.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// How `corvanelle`, once its start serves, becomes the application program without the
// message ever reaching a command line: the process is replaced (same pid) by the program, the
// instance lock stays open across, and the instance's folder and the message go through a
// pipe. The environment names the two descriptors only. Plain system calls on both sides.
namespace corvanelle::StartHandOver {

// Names the descriptors: "<lock> <pipe>".
inline constexpr const char* descriptorsVariable = "CORVANELLE_HANDOVER";
// The program the user starts (`corvanelle`), for whoever must start it again (the login item).
inline constexpr const char* programVariable = "CORVANELLE_PROGRAM";

// Replaces this process with `application`, handing it `lock` and `message`. Returns only by
// throwing SingleInstanceError.
[[noreturn]] void becomeApplication(const std::filesystem::path& application, InstanceLock lock,
                                    std::string_view message);

struct Taken {
    InstanceLock lock;
    std::string message;
};
// In the application program: what becomeApplication() handed over, taken once (the variable is
// removed, the lock is closed again on exec); none when this process was started otherwise.
// Throws SingleInstanceError when the hand-over is announced but unreadable or not locked.
std::optional<Taken> take();

} // namespace corvanelle::StartHandOver
