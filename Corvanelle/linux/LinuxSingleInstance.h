#pragma once

#include "Corvanelle/platform/SingleInstance.h"

#include <QByteArray>
#include <chrono>
#include <filesystem>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace corvanelle {

// The single instance as a lock file and a local socket in one folder of the user's own
// ("corvanelle.lock", "corvanelle.socket"). Whoever holds the lock (flock) serves, so a socket
// left behind by a killed instance is removed safely by the next one. A message is a 4-byte
// big-endian length and that many bytes of UTF-8, answered by one byte 1 once taken; both
// sides check that the other runs under their own uid.
class LinuxSingleInstance final : public SingleInstance {
    Q_OBJECT
public:
    static constexpr std::uint32_t maxMessageBytes = 4096;

    // `patience`: how long claim() keeps trying to reach a serving instance that holds the lock.
    explicit LinuxSingleInstance(std::filesystem::path folder,
                                 std::chrono::milliseconds patience = std::chrono::seconds(5));
    ~LinuxSingleInstance() override;

    Claim claim(const QString& message) override;
    void listen() override;
    void release() override;

    std::filesystem::path lockPath() const { return folder_ / "corvanelle.lock"; }
    std::filesystem::path socketPath() const { return folder_ / "corvanelle.socket"; }

    // The user's runtime folder ($XDG_RUNTIME_DIR, else a private folder Qt makes). Throws
    // SingleInstanceError when there is none.
    static std::filesystem::path defaultFolder();

    // Sends one message to whoever listens at `socket`; true once a process of our uid took it.
    // False when nobody listens there, the listener is another user's, or it does not answer
    // within `timeout`.
    static bool deliver(const std::filesystem::path& socket, const QByteArray& message,
                        std::chrono::milliseconds timeout);

private:
    bool tryLock();
    void accept();
    void read(QLocalSocket* socket);

    std::filesystem::path folder_;
    std::chrono::milliseconds patience_;
    int lockFd_ = -1;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace corvanelle
