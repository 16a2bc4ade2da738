#include "Corvanelle/linux/InstanceListener.h"

#include "Corvanelle/linux/InstanceWire.h"
#include "tests/app/support/EventLoop.h"
#include "tests/support/common/TempDir.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;
using testing::spinUntil;

// A start that connects to `socket`, sends `bytes` and then says nothing more; -1 when it could
// not connect.
int connectAndSend(const std::filesystem::path& socket, const std::string& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the other end has closed the connection `fd` (without waiting).
bool closedByListener(int fd) {
    char byte = 0;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// A start that connects and sends nothing, or only part of its message, is dropped once its
// time to speak has run out, also when no other start comes along: it holds no descriptor of
// the instance for longer.
TEST(InstanceListener, AClientThatNeverFinishesItsMessageIsDroppedAfterItsTime) {
    const std::string whole = InstanceWire::frame("corvanelle://example.org/connect?token=t");
    struct Case {
        const char* name;
        std::string sent;
    };
    const Case cases[] = {
        {"nothing", ""},
        {"half of the length", whole.substr(0, 2)},
        {"the length and part of the message", whole.substr(0, 10)},
    };
    const InstanceListener::Limits limits{4, 300ms};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir folder;
        InstanceListener listener(folder.path() / "corvanelle.socket", limits);
        listener.listen();
        int messages = 0;
        QObject::connect(&listener, &InstanceListener::messageReceived, [&] { ++messages; });

        const int client = connectAndSend(folder.path() / "corvanelle.socket", c.sent);
        ASSERT_GE(client, 0) << std::strerror(errno);
        ASSERT_TRUE(spinUntil([&] { return listener.clientsHeld() == 1; }, 10s));
        EXPECT_TRUE(spinUntil([&] { return closedByListener(client); }, limits.readLimit + 5s))
            << "still connected well after its time";
        EXPECT_EQ(listener.clientsHeld(), 0u);
        EXPECT_EQ(messages, 0);
        ::close(client);
    }
}

} // namespace
} // namespace corvanelle
