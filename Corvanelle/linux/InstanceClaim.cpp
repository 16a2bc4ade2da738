/*
 * Decides with blocking system calls whether this start serves or hands its message to the
 * instance that does. claim() loops until its deadline: it tries to take the lock, and otherwise
 * reads the socket the holder recorded and delivers there. It pauses 50 ms between tries through
 * the Clock it is given. deliver() counts only when the listener runs under our uid and answers
 * with the taken byte.
 */
#include "Corvanelle/linux/InstanceClaim.h"

#include "Corvanelle/linux/InstanceRecord.h"
#include "Corvanelle/linux/InstanceWire.h"
#include "Corvanelle/platform/SingleInstanceError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace corvanelle::InstanceClaim {

namespace {

// send may write only part of the bytes, so the loop resumes after what was sent. MSG_NOSIGNAL
// turns a closed peer into an error instead of SIGPIPE, and zero bytes sent counts as failure so
// the loop cannot spin.
bool sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// End of stream, a receive timeout or any byte other than taken means the message was not
// accepted.
bool answeredTaken(int fd) {
    char answer = 0;
    ssize_t n;
    do
        n = ::recv(fd, &answer, 1, 0);
    while (n < 0 && errno == EINTR);
    return n == 1 && answer == InstanceWire::taken;
}

} // namespace

Clock Clock::real() {
    return {[] { return std::chrono::steady_clock::now(); },
            [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
}

std::optional<InstanceLock> claim(const InstancePlace& place, std::string_view message,
                                  std::chrono::milliseconds patience, const Clock& clock) {
    // Checked first, so an oversized message throws even when this start would have taken the
    // lock.
    if (message.size() > InstanceWire::maxMessageBytes)
        throw SingleInstanceError("The link is longer than " + std::to_string(InstanceWire::maxMessageBytes) +
                                  " bytes.");
    const auto deadline = clock.now() + patience;
    std::optional<std::filesystem::path> socket;
    for (;;) {
        if (auto lock = InstanceLock::tryTake(place.lockFolder))
            return lock;
        // The holder records its socket once it listens; a start that holds the lock only to
        // start the application has none yet.
        socket = InstanceRecord::read(place.lockFolder);
        // Rounded up and never under 100 ms: 30 ms left gives a 100 ms timeout, and so does a
        // deadline already past.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock.now());
        if (socket && deliver(*socket, message, std::max(left, std::chrono::milliseconds(100))))
            return std::nullopt;
        // The deadline is checked only after a try, so even zero patience makes one full attempt.
        if (clock.now() >= deadline)
            break;
        clock.sleep(std::chrono::milliseconds(50));
    }
    const std::string holder = "Another Corvanelle holds " + instanceLockPath(place.lockFolder).string();
    // The socket read on the last try decides which of the two errors is thrown.
    if (socket)
        throw SingleInstanceError(holder + " but does not answer on " + socket->string() + ".");
    throw SingleInstanceError(holder + " but does not answer: it has recorded no socket in " +
                              InstanceRecord::recordPath(place.lockFolder).string() + ".");
}

bool deliver(const std::filesystem::path& socket, std::string_view message,
             std::chrono::milliseconds timeout) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket.string();
    // sun_path also needs room for the terminating null, so a path of exactly its size is refused.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    timeval limit{};
    // The timeout is split into seconds and microseconds: for example, 1500 ms gives 1 s and
    // 500000 µs.
    limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    limit.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // The link goes only to a listener of our own uid.
    const bool delivered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                           InstanceWire::peerIsUs(fd) && sendAll(fd, InstanceWire::frame(message)) &&
                           answeredTaken(fd);
    ::close(fd);
    return delivered;
}

} // namespace corvanelle::InstanceClaim
