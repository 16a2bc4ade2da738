#pragma once

#include <optional>
#include <string>

namespace corvanelle {

// Why the application has no display to show its window on, from the environment alone, before
// any window library is loaded: none when Qt is told which platform to use (QT_QPA_PLATFORM: it
// then decides) or DISPLAY or WAYLAND_DISPLAY names a display. A plain message for the person
// who started it, e.g. over ssh without -X. Throws nothing.
std::optional<std::string> missingDisplay();

} // namespace corvanelle
