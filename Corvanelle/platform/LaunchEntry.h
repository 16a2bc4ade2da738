#pragma once

#include <string>
#include <string_view>

namespace corvanelle {

// The message of a start without a link: show the main window.
inline constexpr std::string_view reopenMessage = "reopen";

// The first step of every start of `corvanelle`, in plain system calls before any window
// library is loaded: hands `message` to this user's running instance and answers 0, or, when
// this start serves, replaces this process with the application program, handing it the
// instance it now holds and the message (SingleInstance.h: takeHandedOverStart()). Throws
// SingleInstanceError when neither works.
int startOrHandOver(const std::string& message);

} // namespace corvanelle
