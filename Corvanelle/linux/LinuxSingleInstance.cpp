/*
 * Implements SingleInstance on Linux. claim() either takes the lock or hands the message to the
 * instance that holds it. listen() opens the socket and records its path beside the lock, and
 * stopListening() and release() undo these steps in reverse order. Listening needs the lock, and
 * the record is removed before the lock is let go.
 */
#include "Corvanelle/linux/LinuxSingleInstance.h"

#include "Corvanelle/linux/DescriptorLimit.h"
#include "Corvanelle/linux/InstanceClaim.h"
#include "Corvanelle/linux/InstanceRecord.h"
#include "Corvanelle/linux/RuntimeFolder.h"
#include "Corvanelle/linux/StartHandOver.h"

#include <utility>

namespace corvanelle {

LinuxSingleInstance::LinuxSingleInstance(InstancePlace place, std::chrono::milliseconds patience)
    : place_(std::move(place)), patience_(patience) {}

LinuxSingleInstance::LinuxSingleInstance(InstanceLock lock, InstancePlace place)
    : place_(std::move(place)), patience_(handOverLimit), lock_(std::move(lock)) {}

LinuxSingleInstance::~LinuxSingleInstance() {
    release();
}

InstancePlace LinuxSingleInstance::defaultPlace() {
    return RuntimeFolder::instancePlace();
}

SingleInstance::Claim LinuxSingleInstance::claim(const QString& message) {
    // The lock is held already, taken here earlier or handed over by the start, so nothing is
    // sent.
    if (lock_)
        return Claim::serving;
    // None means the message went to the serving instance.
    lock_ = InstanceClaim::claim(place_, message.toUtf8().toStdString(), patience_);
    return lock_ ? Claim::serving : Claim::forwarded;
}

void LinuxSingleInstance::listen() {
    if (!lock_)
        throw SingleInstanceError("Listening for other starts without holding " + lockPath().string() + ".");
    // Listening a second time changes nothing.
    if (listener_)
        return;
    raiseDescriptorLimit();
    // Only maxClients is given; the read limit keeps its default of 3000 ms.
    auto listener = std::make_unique<InstanceListener>(socketPath(), InstanceListener::Limits{maxClients});
    try {
        listener->listen();
    } catch (const SingleInstanceError& error) {
        if (place_.socketNote.empty())
            throw;
        throw SingleInstanceError(std::string(error.what()) + " (it lies there because " + place_.socketNote +
                                  ")");
    }
    // Stored only after listen() succeeds, so a throw leaves listener_ empty and a later listen()
    // tries afresh.
    listener_ = std::move(listener);
    connect(listener_.get(), &InstanceListener::messageReceived, this,
            [this](const QByteArray& message) { emit messageReceived(QString::fromUtf8(message)); });
    // Written only once the socket listens, so a start that reads the record finds it accepting.
    InstanceRecord::write(place_.lockFolder, socketPath());
}

void LinuxSingleInstance::stopListening() {
    if (!listener_)
        return;
    listener_.reset();
    // Removes the record only if it still names this socket.
    InstanceRecord::remove(place_.lockFolder, socketPath());
}

void LinuxSingleInstance::release() {
    // Stops listening first, so the record goes while the lock is still held.
    stopListening();
    lock_.reset();
}

bool LinuxSingleInstance::deliver(const std::filesystem::path& socket, const QByteArray& message,
                                  std::chrono::milliseconds timeout) {
    return InstanceClaim::deliver(socket, std::string_view(message.constData(), message.size()), timeout);
}

std::unique_ptr<SingleInstance> makeSingleInstance() {
    return std::make_unique<LinuxSingleInstance>(LinuxSingleInstance::defaultPlace());
}

std::optional<HandedOverStart> takeHandedOverStart() {
    auto taken = StartHandOver::take();
    if (!taken)
        return std::nullopt;
    // Closed only by saying that it serves: otherwise it goes with the process, so that the start
    // says "ended" only once the application has ended, not while it is still winding down.
    auto serving = std::make_shared<int>(taken->serving);
    // The int sits in a shared pointer so the std::function can be copied; the exchange hands the
    // descriptor to announceServing() once and leaves -1 for any later call.
    return HandedOverStart{
        std::make_unique<LinuxSingleInstance>(std::move(taken->lock), std::move(taken->place)),
        QString::fromStdString(taken->message),
        [serving] { StartHandOver::announceServing(std::exchange(*serving, -1)); }};
}

} // namespace corvanelle
