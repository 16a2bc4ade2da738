#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <list>

class QSocketNotifier;

namespace corvanelle {

// The serving instance's socket: takes the message of each later start (InstanceWire) from
// processes of our uid. It holds at most `maxClients` unfinished clients at once (a new one
// drops the oldest) and each for at most `readLimit`, and it never stops listening by itself:
// when the process runs out of descriptors it makes room by dropping the oldest client, and a
// listening socket that fails is made anew. GUI thread only.
class InstanceListener : public QObject {
    Q_OBJECT
public:
    struct Limits {
        std::size_t maxClients = 64;
        std::chrono::milliseconds readLimit{3000};
    };

    explicit InstanceListener(std::filesystem::path socket, Limits limits);
    ~InstanceListener() override;

    // Listens at the socket path, replacing a socket file left there (the caller holds the
    // instance lock, so it is a dead instance's). Throws SingleInstanceError.
    void listen();
    // Stops listening and removes the socket file.
    void close();
    bool isListening() const { return fd_ >= 0; }
    std::size_t clientsHeld() const { return clients_.size(); }

signals:
    void messageReceived(const QByteArray& message);

private:
    struct Client {
        int fd;
        std::chrono::steady_clock::time_point deadline;
        QSocketNotifier* notifier;
        QByteArray bytes;
    };
    using Clients = std::list<Client>;

    void acceptPending();
    void readFrom(Clients::iterator client);
    void drop(Clients::iterator client);
    void dropExpired();
    void armExpiry();
    // Accepting is stuck (no descriptor left, nothing to drop): wait a moment.
    void pauseAccepting();

    std::filesystem::path socket_;
    Limits limits_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    Clients clients_; // oldest first
    QTimer expiry_;
};

} // namespace corvanelle
