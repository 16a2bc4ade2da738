/*
 * Sets DBUS_SESSION_BUS_ADDRESS before any D-Bus library reads it, whenever the environment leaves
 * it unset or empty. forUnnamed picks the starter's session bus, then a checked socket in the
 * runtime folder, else the none address. escaped turns a path into an address value.
 */
#include "Corvanelle/linux/SessionBusAddress.h"

#include "Corvanelle/linux/RuntimeFolder.h"
#include "Corvanelle/platform/SessionBus.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace corvanelle {

namespace SessionBusAddress {

namespace {

bool isSet(const char* value) {
    return value && *value;
}

// A socket of this user: never a bus someone else put in the place of the user's own.
bool isOurSocket(const std::filesystem::path& path) {
    struct stat facts {};
    // lstat makes a symbolic link named "bus" fail the socket test, and the owner must be this
    // process's effective uid.
    return ::lstat(path.c_str(), &facts) == 0 && S_ISSOCK(facts.st_mode) && facts.st_uid == ::geteuid();
}

} // namespace

std::string escaped(std::string_view path) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= 'A' && byte <= 'Z') || c == '-' || c == '_' || c == '/' || c == '.' ||
                           c == '*';
        if (plain) {
            text.push_back(c);
        } else {
            text.push_back('%');
            // The shift and mask pick the high and low nibble, e.g. a space (0x20) becomes "%20"
            // and byte 0xe9 becomes "%e9".
            text.push_back(hex[byte >> 4]);
            text.push_back(hex[byte & 0xf]);
        }
    }
    return text;
}

std::string forUnnamed(const char* runtimeFolder, const char* starterType, const char* starterAddress) {
    // A starter of any type but "session", or one without an address, falls through to the runtime
    // folder.
    if (isSet(starterType) && std::string_view(starterType) == "session" && isSet(starterAddress))
        return starterAddress;
    if (isSet(runtimeFolder) && runtimeFolder[0] == '/' && RuntimeFolder::isPrivate(runtimeFolder)) {
        const std::filesystem::path bus = std::filesystem::path(runtimeFolder) / "bus";
        if (isOurSocket(bus))
            return "unix:path=" + escaped(bus.native());
    }
    return none;
}

} // namespace SessionBusAddress

void settleSessionBus() {
    // An address already set and non-empty is left as it is, including "disabled:" from an earlier
    // call.
    if (const char* named = std::getenv(SessionBusAddress::variable); named && *named)
        return;
    const std::string address =
        SessionBusAddress::forUnnamed(std::getenv("XDG_RUNTIME_DIR"), std::getenv("DBUS_STARTER_BUS_TYPE"),
                                      std::getenv("DBUS_STARTER_ADDRESS"));
    ::setenv(SessionBusAddress::variable, address.c_str(), 1);
}

} // namespace corvanelle
