#include "Corvanelle/linux/InstanceListener.h"

#include "Corvanelle/linux/InstanceWire.h"
#include "tests/app/support/EventLoop.h"
#include "tests/support/common/TempDir.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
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

// Sends `bytes` one at a time, one every `pace`, on its own thread, until all are sent, the
// listener has cut the connection, or the object goes.
class Trickle {
public:
    Trickle(int fd, std::string bytes, std::chrono::milliseconds pace)
        : thread_([this, fd, bytes = std::move(bytes), pace] {
              for (const char byte : bytes) {
                  if (stop_ || ::send(fd, &byte, 1, MSG_NOSIGNAL) != 1)
                      return;
                  std::this_thread::sleep_for(pace);
              }
          }) {}
    ~Trickle() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A start that connects and sends nothing, only part of its message, or its message so slowly
// that it never ends, is dropped once its time to speak has run out (counted from its
// connection, not from its last piece), also when no other start comes along: it holds no
// descriptor of the instance for longer.
TEST(InstanceListener, AClientThatNeverFinishesItsMessageIsDroppedAfterItsTime) {
    const std::string whole = InstanceWire::frame("corvanelle://example.org/connect?token=t");
    struct Case {
        const char* name;
        std::string sent;
        std::chrono::milliseconds pace{0}; // 0: all at once; else one byte each time
    };
    const Case cases[] = {
        {"nothing", ""},
        {"half of the length", whole.substr(0, 2)},
        {"the length and part of the message", whole.substr(0, 10)},
        // Far longer than the test waits: only the overall limit ends it.
        {"one byte every 100 ms", InstanceWire::frame(std::string(InstanceWire::maxMessageBytes, 'a')),
         100ms},
    };
    const InstanceListener::Limits limits{4, 300ms};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir folder;
        InstanceListener listener(folder.path() / "corvanelle.socket", limits);
        listener.listen();
        int messages = 0;
        QObject::connect(&listener, &InstanceListener::messageReceived, [&] { ++messages; });

        const int client = connectAndSend(folder.path() / "corvanelle.socket", c.pace.count() ? "" : c.sent);
        ASSERT_GE(client, 0) << std::strerror(errno);
        std::optional<Trickle> trickle;
        if (c.pace.count())
            trickle.emplace(client, c.sent, c.pace);
        ASSERT_TRUE(spinUntil([&] { return listener.clientsHeld() == 1; }, 10s));
        EXPECT_TRUE(spinUntil([&] { return closedByListener(client); }, limits.readLimit + 5s))
            << "still connected well after its time";
        EXPECT_EQ(listener.clientsHeld(), 0u);
        EXPECT_EQ(messages, 0);
        trickle.reset();
        ::close(client);
    }
}

} // namespace
} // namespace corvanelle
