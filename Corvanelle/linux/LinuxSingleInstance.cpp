#include "Corvanelle/linux/LinuxSingleInstance.h"

#include "Corvanelle/linux/DescriptorLimit.h"
#include "Corvanelle/linux/InstanceClaim.h"
#include "Corvanelle/linux/RuntimeFolder.h"
#include "Corvanelle/linux/StartHandOver.h"

namespace corvanelle {

LinuxSingleInstance::LinuxSingleInstance(std::filesystem::path folder, std::chrono::milliseconds patience)
    : folder_(std::move(folder)), patience_(patience) {}

LinuxSingleInstance::LinuxSingleInstance(InstanceLock lock)
    : folder_(lock.folder()), patience_(std::chrono::seconds(5)), lock_(std::move(lock)) {}

LinuxSingleInstance::~LinuxSingleInstance() {
    release();
}

std::filesystem::path LinuxSingleInstance::defaultFolder() {
    return RuntimeFolder::instanceFolder();
}

SingleInstance::Claim LinuxSingleInstance::claim(const QString& message) {
    if (lock_)
        return Claim::serving;
    lock_ = InstanceClaim::claim(folder_, message.toUtf8().toStdString(), patience_);
    return lock_ ? Claim::serving : Claim::forwarded;
}

void LinuxSingleInstance::listen() {
    if (!lock_)
        throw SingleInstanceError("Listening for other starts without holding " + lockPath().string() + ".");
    if (listener_)
        return;
    raiseDescriptorLimit();
    listener_ = std::make_unique<InstanceListener>(socketPath(), InstanceListener::Limits{maxClients});
    listener_->listen();
    connect(listener_.get(), &InstanceListener::messageReceived, this,
            [this](const QByteArray& message) { emit messageReceived(QString::fromUtf8(message)); });
}

void LinuxSingleInstance::release() {
    listener_.reset();
    lock_.reset();
}

bool LinuxSingleInstance::deliver(const std::filesystem::path& socket, const QByteArray& message,
                                  std::chrono::milliseconds timeout) {
    return InstanceClaim::deliver(socket, std::string_view(message.constData(), message.size()), timeout);
}

std::unique_ptr<SingleInstance> makeSingleInstance() {
    return std::make_unique<LinuxSingleInstance>(LinuxSingleInstance::defaultFolder());
}

std::optional<HandedOverStart> takeHandedOverStart() {
    auto taken = StartHandOver::take();
    if (!taken)
        return std::nullopt;
    return HandedOverStart{std::make_unique<LinuxSingleInstance>(std::move(taken->lock)),
                           QString::fromStdString(taken->message)};
}

} // namespace corvanelle
