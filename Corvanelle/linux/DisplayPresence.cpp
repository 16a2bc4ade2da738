/*
 * Checks three environment variables and returns a message only when none of them holds a
 * non-empty value.
 */
#include "Corvanelle/linux/DisplayPresence.h"

#include <cstdlib>

namespace corvanelle {

namespace {

bool isSet(const char* name) {
    // An empty value counts as unset, like a missing one.
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

std::optional<std::string> missingDisplay() {
    if (isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"))
        return std::nullopt;
    return "No display: Corvanelle shows a window, and neither DISPLAY nor WAYLAND_DISPLAY names a display "
           "here. Start it in your desktop session (or over ssh with -X).";
}

} // namespace corvanelle
