#pragma once

#include "Corvanelle/platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSet>
#include <optional>
#include <vector>

class QDBusPendingCallWatcher;

namespace corvanelle {

// Notifications through the desktop's org.freedesktop.Notifications service, with asynchronous
// calls only: no call ever waits for the service, which may be slow, stalled or absent. One
// call is under way at a time; a request made meanwhile waits, and only the latest one does.
//
// Each notification names the desktop entry (hint "desktop-entry") and the themed icon, so the
// desktop shows it as this application's. The service's capabilities are asked once, before the
// first notification: a service that reads markup in the body gets the body's text escaped.
//
// The service's signals are believed only from the connection that gave us our ids (its unique
// name) and only for ids it gave this run: another client can emit a look-alike signal, and ids
// of earlier runs or other programs are none of ours. A signal can come before the answer that
// gives us its id (a service that answers late, or our own thread busy while both arrive), so
// one that is not yet believed while a notification is being posted is judged again once that
// answer is in.
class FreedesktopNotifications final : public NotificationCenter {
    Q_OBJECT
public:
    static constexpr const char* service = "org.freedesktop.Notifications";

    explicit FreedesktopNotifications(QDBusConnection bus, QObject* parent = nullptr);
    ~FreedesktopNotifications() override;

    void show(const QString& title, const QString& body,
              std::function<void(bool accepted)> answered) override;
    void withdraw() override;

private slots:
    void onActionInvoked(uint id, const QString& action, const QDBusMessage& message);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage& message);

private:
    // A signal of the service, as much of it as we act on.
    struct Signal {
        QString sender;
        uint id = 0;
        bool click = false; // else the notification was closed
    };

    struct Request {
        bool show = false; // else withdraw
        QString title;
        QString body;
        std::function<void(bool)> answered;
    };

    void run(Request request);
    void askCapabilities(Request request);
    void notify(Request request);
    void notifyAnswered(QDBusPendingCallWatcher* call, const std::function<void(bool)>& answered);
    // The request that waited while a call was under way, if any, now runs.
    void runWaiting();
    bool fromService(const QString& sender, uint id) const;
    // Acts on a signal now, or keeps it until the notification on its way has its id.
    void receive(Signal signal);
    void act(const Signal& signal);

    QDBusConnection bus_;
    bool calling_ = false;
    bool notifying_ = false;    // a Notify call is under way
    std::vector<Signal> early_; // signals not yet believed that came meanwhile
    std::optional<Request> waiting_;
    uint current_ = 0; // the notification standing now, from this run; 0 for none
    QString daemon_;   // the unique name of the service that gave us ids_
    QSet<uint> ids_;   // every id it gave this run
    // Whether the service reads markup in the body; none until it has told us.
    std::optional<bool> bodyMarkup_;
};

} // namespace corvanelle
