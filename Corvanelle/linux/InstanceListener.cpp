/*
 * Receives messages from later starts on a Unix socket, driven by QSocketNotifiers on the Qt event
 * loop. acceptPending takes the pending connections, refuses other users and keeps at most
 * maxClients clients in arrival order. readFrom collects each client's length-prefixed frame,
 * answers taken, drops the client and emits messageReceived. A single-shot timer follows the
 * oldest client's deadline so that clients that never finish are dropped after readLimit. listen()
 * begins with close(), so it can be called again to bind anew.
 */
#include "Corvanelle/linux/InstanceListener.h"

#include "Corvanelle/linux/InstanceWire.h"
#include "Corvanelle/platform/SingleInstanceError.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvanelle {

namespace {

using namespace std::chrono_literals;

constexpr int backlog = 128;

std::string systemError(const std::string& what, const std::filesystem::path& path, int error) {
    return what + " " + path.string() + ": " + std::strerror(error);
}

} // namespace

InstanceListener::InstanceListener(std::filesystem::path socket, Limits limits)
    : socket_(std::move(socket)), limits_(limits) {
    expiry_.setSingleShot(true);
    connect(&expiry_, &QTimer::timeout, this, &InstanceListener::dropExpired);
}

InstanceListener::~InstanceListener() {
    close();
}

void InstanceListener::listen() {
    close();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket_.string();
    if (path.size() >= sizeof address.sun_path)
        throw SingleInstanceError("The socket path " + path + " is too long for a local socket.");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw SingleInstanceError(systemError("Cannot make a socket for", socket_, errno));
    ::unlink(path.c_str());
    // Mode 0600 keeps other users from connecting to the file; peerIsUs still checks each client.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, backlog) != 0) {
        // errno is saved before close can overwrite it.
        const int error = errno;
        ::close(fd);
        throw SingleInstanceError(systemError("Cannot listen on", socket_, error));
    }
    fd_ = fd;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &InstanceListener::acceptPending);
}

void InstanceListener::close() {
    while (!clients_.empty())
        drop(clients_.begin());
    if (notifier_) {
        // deleteLater and not delete: close() can run inside this notifier's own handler, when
        // acceptPending calls listen().
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        // Ours: bound by this listener, under the instance lock.
        ::unlink(socket_.c_str());
    }
}

void InstanceListener::acceptPending() {
    // fd_ below zero ends the loop when binding anew failed and left the listener closed.
    while (fd_ >= 0) {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            if (error == EINTR || error == ECONNABORTED || error == EPROTO)
                continue;
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
                // Make room: the oldest client has had the longest to speak.
                if (clients_.empty()) {
                    // With no client to drop, accepting stops for a while; a notifier that still
                    // signals would call straight back into the same failure.
                    pauseAccepting();
                    return;
                }
                drop(clients_.begin());
                continue;
            }
            qWarning("The instance socket failed (%s); listening anew.", std::strerror(error));
            try {
                // listen() closes every client and replaces notifier_ before binding again.
                listen();
            } catch (const SingleInstanceError& failure) {
                qWarning("%s", failure.what());
            }
            return;
        }
        if (!InstanceWire::peerIsUs(client)) {
            qWarning("Refused a message from a process of another user.");
            ::close(client);
            continue;
        }
        // At the cap the oldest client makes room for the new one.
        if (clients_.size() >= limits_.maxClients)
            drop(clients_.begin());
        auto* notifier = new QSocketNotifier(client, QSocketNotifier::Read, this);
        const auto added = clients_.insert(
            clients_.end(),
            Client{client, std::chrono::steady_clock::now() + limits_.readLimit, notifier, {}});
        // The client is looked up by its notifier on each event rather than through a kept
        // iterator, because drop erases entries.
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
            for (auto it = clients_.begin(); it != clients_.end(); ++it)
                if (it->notifier == notifier)
                    return readFrom(it);
        });
        // Read at once in case the whole message is already there.
        readFrom(added);
        armExpiry();
    }
}

void InstanceListener::readFrom(Clients::iterator client) {
    char chunk[4096];
    for (;;) {
        // Reads until the socket has nothing more (EAGAIN); end of stream or an error drops the
        // client.
        const ssize_t n = ::recv(client->fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0)
            return drop(client); // gone before its whole message, or failed
        client->bytes.append(chunk, n);
        // Checked as soon as the 4 header bytes are in, so an oversized announcement is refused
        // before its body is read.
        if (client->bytes.size() >= 4 &&
            InstanceWire::announcedLength(client->bytes.constData()) > InstanceWire::maxMessageBytes) {
            qWarning("Refused a message of %u bytes from another start.",
                     InstanceWire::announcedLength(client->bytes.constData()));
            return drop(client);
        }
    }
    if (client->bytes.size() < 4)
        return;
    const auto length = static_cast<qsizetype>(InstanceWire::announcedLength(client->bytes.constData()));
    // For example, a header announcing 10 bytes needs 14 bytes in all; until then the client waits
    // for more.
    if (client->bytes.size() < 4 + length)
        return;
    const QByteArray message = client->bytes.mid(4, length);
    ::send(client->fd, &InstanceWire::taken, 1, MSG_NOSIGNAL);
    // Dropped before the emit, so a receiver that closes or restarts the listener finds no stale
    // client.
    drop(client);
    emit messageReceived(message);
}

void InstanceListener::drop(Clients::iterator client) {
    // Disabled first so it cannot fire on a descriptor that is about to be closed.
    client->notifier->setEnabled(false);
    client->notifier->deleteLater();
    ::close(client->fd);
    clients_.erase(client);
}

void InstanceListener::dropExpired() {
    const auto now = std::chrono::steady_clock::now();
    // Every client gets now plus the same readLimit when added at the end, so the front always has
    // the earliest deadline.
    while (!clients_.empty() && clients_.front().deadline <= now)
        drop(clients_.begin());
    armExpiry();
}

void InstanceListener::armExpiry() {
    if (clients_.empty()) {
        expiry_.stop();
        return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(clients_.front().deadline -
                                                                   std::chrono::steady_clock::now());
    // A deadline already past gives 0 ms, so the timer fires on the next pass of the event loop.
    expiry_.start(std::max(left, 0ms));
}

void InstanceListener::pauseAccepting() {
    notifier_->setEnabled(false);
    // The timer's context is notifier_, so if close() deletes it meanwhile, the re-enable never
    // runs.
    QTimer::singleShot(100ms, notifier_, [notifier = notifier_] { notifier->setEnabled(true); });
}

} // namespace corvanelle
