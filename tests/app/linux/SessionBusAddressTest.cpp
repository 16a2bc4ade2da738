/*
 * Tests SessionBusAddress::forUnnamed, which picks a session bus address when none is named. For a
 * program started by the session bus it passes on the starter's address. Otherwise it uses the
 * runtime folder's bus file only if the folder is absolute and mode 0700 and the file is a socket;
 * anything else yields SessionBusAddress::none. It also checks escaped, which percent-encodes
 * blanks, commas, equals signs, semicolons and non-ASCII bytes but keeps slashes and letters.
 */
#include "Corvanelle/linux/SessionBusAddress.h"

#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;

// A listening socket at `path`, as a bus leaves it; closed with the object (the file stays).
struct SocketFile {
    // The member initialiser creates the socket before the constructor body binds it.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    explicit SocketFile(const fs::path& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying one byte short of sun_path leaves the last byte zero from the zeroed address, so
        // the path stays terminated even when it is cut short.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    ~SocketFile() { ::close(fd); }
};

TEST(SessionBusAddress, AnUnnamedBusIsTheStartersOrTheUsersOwnOrNone) {
    testing::TempDir temp;
    const auto folder = [&](const char* name, mode_t mode) {
        const fs::path path = temp.path() / name;
        fs::create_directories(path);
        ::chmod(path.c_str(), mode);
        return path;
    };
    const fs::path withBus = folder("with bus", 0700);
    const SocketFile bus(withBus / "bus");
    const fs::path shared = folder("shared", 0755);
    const SocketFile sharedBus(shared / "bus");
    const fs::path empty = folder("empty", 0700);
    const fs::path plainFile = folder("plain file", 0700);
    testing::writeBytes(plainFile / "bus", "not a socket");

    const std::string starter = "unix:path=/run/user/1000/bus";
    struct Case {
        const char* name;
        std::string runtime; // empty: unset
        const char* starterType;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing (su -, env -i)", "", nullptr, SessionBusAddress::none},
        {"the user's bus in the runtime folder (an escaped path)", withBus.string(), nullptr,
         "unix:path=" + SessionBusAddress::escaped((withBus / "bus").string())},
        {"a runtime folder without a bus", empty.string(), nullptr, SessionBusAddress::none},
        {"a bus that is no socket", plainFile.string(), nullptr, SessionBusAddress::none},
        {"a runtime folder that is not private", shared.string(), nullptr, SessionBusAddress::none},
        {"a relative runtime folder", "with bus", nullptr, SessionBusAddress::none},
        {"started by the session bus", withBus.string(), "session", starter},
        {"started by the system bus", "", "system", SessionBusAddress::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty runtime string is passed as null, the way an unset variable arrives.
        EXPECT_EQ(SessionBusAddress::forUnnamed(c.runtime.empty() ? nullptr : c.runtime.c_str(),
                                                c.starterType, starter.c_str()),
                  c.expected);
    }
    EXPECT_EQ(SessionBusAddress::escaped("/run/user/1000/bus"), "/run/user/1000/bus");
    // Each blank becomes %20, the comma %2c, = becomes %3d and ; becomes %3b, and é's two UTF-8
    // bytes become %c3%a9, all in lowercase hex.
    EXPECT_EQ(SessionBusAddress::escaped("/tmp/a b,c=d;é"), "/tmp/a%20b%2cc%3dd%3b%c3%a9");
}

} // namespace
} // namespace corvanelle
