#pragma once

#include <string>
#include <string_view>

// Which session bus the application uses. Named by nothing (`su -`, ssh, `env -i`), libdbus and
// GLib look for the user's bus and, with a display but without one, start a bus of their own
// (dbus-launch with a dbus-daemon) that outlives the application. So the address is always set
// before either library reads it. Plain system calls only.
namespace corvanelle::SessionBusAddress {

inline constexpr const char* variable = "DBUS_SESSION_BUS_ADDRESS";
// No bus: an address of a transport that neither libdbus (1.14 reads it as an unknown address
// type) nor GLib can open, so both fail at once and start nothing.
inline constexpr const char* none = "disabled:";

// The session bus for an environment that names none: the bus that started this process to
// deliver a request (`starterType` "session" with its `starterAddress`), else the user's bus at
// `runtimeFolder`/bus when that folder is this user's private one and the bus there is a socket
// of this user, else `none`. Null arguments count as unset.
std::string forUnnamed(const char* runtimeFolder, const char* starterType, const char* starterAddress);

// A path as a D-Bus address value: every byte but [-0-9A-Za-z_/.*] as %XX.
std::string escaped(std::string_view path);

} // namespace corvanelle::SessionBusAddress
