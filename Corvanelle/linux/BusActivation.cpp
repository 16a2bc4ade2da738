/*
 * Checks D-Bus addresses so that only local Unix sockets are taken from the environment or a
 * message. It also wraps such an address into, or out of, the message that hands a bus to the
 * serving application. isLocalSocket splits an address on ";" and gives each transport to
 * isLocalSocketTransport, which reads its comma-separated key=value pairs.
 */
#include "Corvanelle/linux/BusActivation.h"

#include <cstdlib>

namespace corvanelle::BusActivation {

namespace {

// No link looks like this: a link is a URL, whose scheme ends at the first colon.
constexpr std::string_view joinPrefix = "bus-activation ";

// Needs exactly one path or abstract key, allows guid besides, and refuses any other key or an
// empty value: "unix:path=/run/user/1000/bus,guid=ab" passes, while "unix:path=/a,abstract=b",
// "unix:tmpdir=/tmp" and "unix:" do not.
bool isLocalSocketTransport(std::string_view transport) {
    constexpr std::string_view unix = "unix:";
    if (transport.substr(0, unix.size()) != unix)
        return false;
    std::string_view keys = transport.substr(unix.size());
    bool named = false;
    while (!keys.empty()) {
        const std::size_t comma = keys.find(',');
        const std::string_view pair = keys.substr(0, comma);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos || equals + 1 == pair.size())
            return false;
        const std::string_view key = pair.substr(0, equals);
        if (key == "path" || key == "abstract") {
            if (named)
                return false;
            named = true;
        } else if (key != "guid") {
            return false;
        }
        keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
    }
    return named;
}

} // namespace

bool isLocalSocket(std::string_view address) {
    if (address.empty())
        return false;
    // Several addresses are tried in turn: each must be a local socket's.
    while (!address.empty()) {
        const std::size_t semicolon = address.find(';');
        if (!isLocalSocketTransport(address.substr(0, semicolon)))
            return false;
        address = semicolon == std::string_view::npos ? std::string_view() : address.substr(semicolon + 1);
    }
    return true;
}

std::optional<std::string> starterBus() {
    const char* type = std::getenv("DBUS_STARTER_BUS_TYPE");
    const char* address = std::getenv("DBUS_STARTER_ADDRESS");
    // Both variables must be set; a system bus, or an address that is not a local socket's, yields
    // none.
    if (!type || std::string_view(type) != "session" || !address || !isLocalSocket(address))
        return std::nullopt;
    return std::string(address);
}

std::string joinMessage(std::string_view address) {
    return std::string(joinPrefix) + std::string(address);
}

std::optional<std::string> joinedBus(std::string_view message) {
    // "bus-activation unix:path=/x" yields "unix:path=/x"; a link, or the prefix followed by a TCP
    // address, yields none.
    if (message.substr(0, joinPrefix.size()) != joinPrefix)
        return std::nullopt;
    const std::string_view address = message.substr(joinPrefix.size());
    if (!isLocalSocket(address))
        return std::nullopt;
    return std::string(address);
}

} // namespace corvanelle::BusActivation
