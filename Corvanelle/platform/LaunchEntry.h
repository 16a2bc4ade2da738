#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace corvanelle {

// The message of a start without a link: show the main window.
inline constexpr std::string_view reopenMessage = "reopen";
// The message of the login item's start (`corvanelle --autostart`): a person did not ask for the
// window, so it shows only while the computer is not yet connected and set up.
inline constexpr std::string_view loginMessage = "login";
// The option the login item's entry starts the program with.
inline constexpr std::string_view autostartOption = "--autostart";

// How long a start waits for the application to serve: the one it started, or the one that
// holds the instance lock already and has not answered yet.
inline constexpr std::chrono::milliseconds handOverLimit = std::chrono::seconds(15);

// The first step of every start of `corvanelle`, in plain system calls before any window
// library is loaded: hands `message` to this user's running instance and answers 0, or, when
// this start serves, starts the application program detached, handing it the instance it now
// holds and the message (SingleInstance.h: takeHandedOverStart()), and answers 0 once that
// serves. Throws SingleInstanceError saying why when neither works.
int startOrHandOver(const std::string& message);

} // namespace corvanelle
