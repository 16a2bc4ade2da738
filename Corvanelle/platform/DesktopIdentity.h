#pragma once

namespace corvanelle {

// The names the desktop knows this application by, one for everything it ties to the installed
// desktop entry: the entry's id (its file name without ".desktop", the bus name, the windows'
// desktop file name, the notifications' "desktop-entry" hint, and the name of the icon the
// package installs into the hicolor theme: the entry's Icon=, the tray's and notifications' icon).
namespace desktopIdentity {

inline constexpr const char* id = "app.corvanelle.Corvanelle";
inline constexpr const char* iconName = id;

} // namespace desktopIdentity

} // namespace corvanelle
