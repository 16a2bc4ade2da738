#pragma once

#include <optional>
#include <string>
#include <string_view>

// A desktop's bus starts `corvanelle` to deliver a request (org.freedesktop.Application's Open or
// Activate) and holds that request until the program owns the application's name there. When
// this user's application already serves without being on that bus (started by `su -`, ssh or
// on another session's bus), the start hands it this bus instead of a message of its own: the
// application takes the name there too, and the bus delivers the request to it at once (a
// start that only ended would leave the request waiting for the bus's activation timeout).
// Plain system calls only: the start runs this before any Qt library is loaded.
namespace corvanelle::BusActivation {

// The bus that started this process to deliver a request: DBUS_STARTER_ADDRESS when
// DBUS_STARTER_BUS_TYPE is "session" and the address is a local socket's; none otherwise.
std::optional<std::string> starterBus();

// Whether `address` names only local sockets by path or abstract name ("unix:path=…",
// "unix:abstract=…", with a "guid"): an address that would run a program or reach the network is
// never taken from a message.
bool isLocalSocket(std::string_view address);

// The message that hands `address` to the serving application, and the address a message
// hands over (none when it is another message or its address is not a local socket's).
std::string joinMessage(std::string_view address);
std::optional<std::string> joinedBus(std::string_view message);

} // namespace corvanelle::BusActivation
