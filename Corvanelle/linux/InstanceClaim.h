#pragma once

#include "Corvanelle/linux/InstanceLock.h"
#include "Corvanelle/linux/InstancePlace.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

// A start's side of the single instance, in plain system calls: it runs before any Qt library
// is loaded, so that a start that only hands a link over ends as soon as it can.
namespace corvanelle::InstanceClaim {

// The time a start goes by and its pause between tries: the steady clock and a real sleep, or a
// test's own.
struct Clock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
    static Clock real();
};

// Takes the instance lock in the place's lock folder when no process of this user holds it (the
// start serves: the lock is returned); otherwise hands `message` to the instance that serves, at
// the socket it recorded there, and answers none once it has taken it. Throws
// SingleInstanceError when the message is longer than the wire allows, or when neither works
// within `patience` (by `clock`).
std::optional<InstanceLock> claim(const InstancePlace& place, std::string_view message,
                                  std::chrono::milliseconds patience, const Clock& clock = Clock::real());

// Sends one message to whoever listens at `socket`; true once a process of our uid took it.
// False when nobody listens there, the listener is another user's, or it does not answer
// within `timeout`.
bool deliver(const std::filesystem::path& socket, std::string_view message,
             std::chrono::milliseconds timeout);

} // namespace corvanelle::InstanceClaim
