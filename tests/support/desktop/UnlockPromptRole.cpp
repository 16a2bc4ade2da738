// A keyring service whose default collection is locked and whose unlock prompt nobody answers,
// as gnome-keyring behaves while its prompt stays open on the screen: ReadAlias("default")
// names the login collection, Unlock hands back a prompt instead of unlocking, Prompt() returns
// at once and Completed never follows. Dismiss is answered as gnome-keyring does (Completed with
// dismissed true); since that is what takes a real daemon down under an open prompt, the log
// shows whether anyone sent it. Every other call is refused and logged.
#include "tests/support/desktop/StandInRole.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>

namespace corvanelle::testing {

namespace {

constexpr const char* collectionPath = "/org/freedesktop/secrets/collection/login";
constexpr const char* promptPath = "/org/freedesktop/secrets/prompt/u1";
constexpr const char* promptInterface = "org.freedesktop.Secret.Prompt";

class LockedService : public QDBusVirtualObject {
public:
    explicit LockedService(CallLog& log) : log_(log) {}

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        QDBusConnection bus(connection);
        const QString call = message.interface() + '.' + message.member();
        log_.write(QStringLiteral("secrets: %1 %2").arg(call, message.path()));
        if (call == "org.freedesktop.Secret.Service.ReadAlias") {
            bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(collectionPath))));
        } else if (call == "org.freedesktop.Secret.Service.Unlock") {
            bus.send(message.createReply({QVariant::fromValue(QList<QDBusObjectPath>{}),
                                          QVariant::fromValue(QDBusObjectPath(promptPath))}));
        } else if (call == QString(promptInterface) + ".Prompt" && message.path() == promptPath) {
            bus.send(message.createReply()); // the prompt is on the screen; nobody answers it
        } else if (call == QString(promptInterface) + ".Dismiss" && message.path() == promptPath) {
            bus.send(message.createReply());
            QDBusMessage completed = QDBusMessage::createSignal(promptPath, promptInterface, "Completed");
            completed.setArguments({true, QVariant::fromValue(QDBusVariant(QString()))});
            bus.send(completed);
        } else {
            bus.send(message.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", "not played here"));
        }
        return true;
    }

private:
    CallLog& log_;
};

class UnlockPromptRole : public StandInRole {
public:
    bool install(QDBusConnection& bus, CallLog& log) override {
        service_ = std::make_unique<LockedService>(log);
        const bool exported =
            bus.registerVirtualObject("/org/freedesktop/secrets", service_.get(), QDBusConnection::SubPath);
        return takeService(bus, exported, "org.freedesktop.secrets", "unlock-prompt", log);
    }

private:
    std::unique_ptr<LockedService> service_;
};

} // namespace

std::unique_ptr<StandInRole> makeUnlockPromptRole() {
    return std::make_unique<UnlockPromptRole>();
}

} // namespace corvanelle::testing
