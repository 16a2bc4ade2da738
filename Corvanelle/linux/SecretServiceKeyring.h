#pragma once

#include "Corvanelle/platform/KeyringAccess.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QVariant>
#include <chrono>

class QDBusMessage;
class QDBusPendingCall;

namespace corvanelle {

// KeyringAccess over the Secret Service protocol (org.freedesktop.secrets), in asynchronous
// calls only: ReadAlias("default"), then Unlock of that collection (CreateCollection when there
// is none), then the prompt the service hands back, whose Completed signal ends the request.
// Every call but the prompt's wait has a quick limit; Dismiss is never sent (gnome-keyring
// aborts on a prompt dismissed while its prompter is open).
class SecretServiceKeyring : public KeyringAccess {
    Q_OBJECT
public:
    static constexpr const char* service = "org.freedesktop.secrets";
    static constexpr std::chrono::milliseconds answerLimit{5000};

    explicit SecretServiceKeyring(QDBusConnection bus, QObject* parent = nullptr);

    void open() override;
    bool pending() const override { return pending_; }

private slots:
    void promptCompleted(bool dismissed, const QDBusVariant& result);

private:
    using Next = std::function<void(const QDBusMessage& reply)>;
    void call(const QString& path, const QString& interface, const QString& method,
              const QVariantList& arguments, Next next);
    void unlock(const QDBusObjectPath& collection);
    void create();
    // `sender`: the service's unique name, from which alone Completed is taken.
    void prompt(const QString& sender, const QDBusObjectPath& prompt);
    void finish(Outcome outcome, const QString& reason);

    QDBusConnection bus_;
    bool pending_ = false;
    QString promptSender_;
    QString promptPath_;
};

} // namespace corvanelle
