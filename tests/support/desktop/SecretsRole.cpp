// A keyring service that is there but never answers: it owns org.freedesktop.secrets, so the
// bus starts no other, takes every call to it, logs the call and sends no reply, as a daemon
// that hangs would.
#include "tests/support/desktop/StandInRole.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>

namespace corvanelle::testing {

namespace {

class SilentService : public QDBusVirtualObject {
public:
    explicit SilentService(CallLog& log) : log_(log) {}

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        log_.write(QStringLiteral("secrets: %1.%2 (no answer)").arg(message.interface(), message.member()));
        return true; // handled: no reply, not even an error
    }

private:
    CallLog& log_;
};

class SecretsRole : public StandInRole {
public:
    bool install(QDBusConnection& bus, CallLog& log) override {
        service_ = std::make_unique<SilentService>(log);
        const bool exported =
            bus.registerVirtualObject("/org/freedesktop/secrets", service_.get(), QDBusConnection::SubPath);
        return takeService(bus, exported, "org.freedesktop.secrets", "secrets", log);
    }

private:
    std::unique_ptr<SilentService> service_;
};

} // namespace

std::unique_ptr<StandInRole> makeSecretsRole() {
    return std::make_unique<SecretsRole>();
}

} // namespace corvanelle::testing
