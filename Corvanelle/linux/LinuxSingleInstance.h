#pragma once

#include "Corvanelle/linux/InstanceListener.h"
#include "Corvanelle/linux/InstanceLock.h"
#include "Corvanelle/linux/InstancePlace.h"
#include "Corvanelle/linux/InstanceWire.h"
#include "Corvanelle/platform/SingleInstance.h"

#include <QByteArray>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace corvanelle {

// The single instance as a lock file, a local socket and, beside the lock, the record of where
// the socket is (InstanceLock, InstanceClaim, InstanceListener, InstanceRecord).
class LinuxSingleInstance final : public SingleInstance {
    Q_OBJECT
public:
    static constexpr std::uint32_t maxMessageBytes = InstanceWire::maxMessageBytes;
    // Unfinished clients held at once; more drop the oldest.
    static constexpr std::size_t maxClients = 64;

    // `patience`: how long claim() keeps trying to reach a serving instance that holds the lock.
    explicit LinuxSingleInstance(InstancePlace place, std::chrono::milliseconds patience = handOverLimit);
    // An instance whose start has claimed the lock already.
    LinuxSingleInstance(InstanceLock lock, InstancePlace place);
    ~LinuxSingleInstance() override;

    Claim claim(const QString& message) override;
    // Also raises this process's soft descriptor limit to the hard one, so that a burst of
    // connections meets the cap on clients rather than the limit.
    void listen() override;
    void stopListening() override;
    void release() override;

    std::filesystem::path lockPath() const { return instanceLockPath(place_.lockFolder); }
    std::filesystem::path socketPath() const { return place_.socket; }

    // This user's place (RuntimeFolder::instancePlace()).
    static InstancePlace defaultPlace();

    // Sends one message to whoever listens at `socket` (InstanceClaim::deliver).
    static bool deliver(const std::filesystem::path& socket, const QByteArray& message,
                        std::chrono::milliseconds timeout);

private:
    InstancePlace place_;
    std::chrono::milliseconds patience_;
    std::optional<InstanceLock> lock_;
    std::unique_ptr<InstanceListener> listener_;
};

} // namespace corvanelle
