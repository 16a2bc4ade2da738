// A notification daemon (org.freedesktop.Notifications) that logs every call with its
// arguments. Ids count up from 1; a Notify that names an id it gave replaces that one and keeps
// the id. A test drives it through the control object /org/corvanelle/test/notifications
// (interface org.corvanelle.test.Notifications):
//   Click(id)         the user clicks notification `id`: ActionInvoked(id, "default")
//   SetSilent(bool)   while set, Notify calls are taken but never answered (a stalled daemon)
//   SetClickFirst(bool)  while set, each notification is clicked before Notify answers: the
//                     click reaches the caller before the id does (a daemon that answers late)
//   SetPresent(bool)  gives up or takes back the service's name (no daemon / a daemon that
//                     starts later)
//   SetCapabilities(list)  what GetCapabilities answers from now on (at first "actions",
//                     "body"); with "body-markup" the daemon reads markup in bodies
// Hints are logged as name=value, in the order of their names.
#include "tests/support/desktop/StandInRole.h"

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QDBusMessage>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

namespace corvanelle::testing {

namespace {

constexpr const char* daemonPath = "/org/freedesktop/Notifications";
constexpr const char* daemonInterface = "org.freedesktop.Notifications";

QString quoted(const QString& text) {
    return '"' + text + '"';
}

QString hintList(const QVariantMap& hints) {
    QStringList shown;
    for (auto hint = hints.begin(); hint != hints.end(); ++hint)
        shown << hint.key() + '=' + hint.value().toString();
    return shown.join(", ");
}

class NotificationDaemon : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    NotificationDaemon(QDBusConnection bus, CallLog& log) : bus_(std::move(bus)), log_(log) {}

    bool silent = false;
    bool clickFirst = false;
    QStringList capabilities{"actions", "body"};

    void click(uint id) {
        log_.write(QStringLiteral("notifications: ActionInvoked(%1, \"default\")").arg(id));
        emitSignal("ActionInvoked", {id, QStringLiteral("default")});
    }

    void emitSignal(const QString& name, const QVariantList& arguments) {
        QDBusMessage signal = QDBusMessage::createSignal(daemonPath, daemonInterface, name);
        signal.setArguments(arguments);
        bus_.send(signal);
    }

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int expireTimeout) {
        const uint id = open_.contains(replacesId) ? replacesId : ++lastId_;
        open_.insert(id);
        log_.write(
            QStringLiteral("notifications: Notify(%1, %2, %3, %4, %5, [%6], {%7}, %8) -> %9")
                .arg(quoted(appName))
                .arg(replacesId)
                .arg(quoted(appIcon), quoted(summary), quoted(body), actions.join(", "), hintList(hints))
                .arg(expireTimeout)
                .arg(silent ? QStringLiteral("no answer") : QString::number(id)));
        if (clickFirst)
            click(id); // sent before the answer, which goes once this returns
        if (silent)
            setDelayedReply(true); // and never send it
        return id;
    }

    void CloseNotification(uint id) {
        log_.write(QStringLiteral("notifications: CloseNotification(%1)").arg(id));
        if (open_.remove(id))
            emitSignal("NotificationClosed", {id, 3u}); // 3: closed by a call
    }

    QStringList GetCapabilities() {
        log_.write("notifications: GetCapabilities()");
        return capabilities;
    }

private:
    QDBusConnection bus_;
    CallLog& log_;
    uint lastId_ = 0;
    QSet<uint> open_;
};

class NotificationsControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.corvanelle.test.Notifications")
public:
    NotificationsControl(QDBusConnection bus, NotificationDaemon& daemon)
        : bus_(std::move(bus)), daemon_(daemon) {}

public slots:
    void Click(uint id) { daemon_.click(id); }
    void SetSilent(bool silent) { daemon_.silent = silent; }
    void SetClickFirst(bool clickFirst) { daemon_.clickFirst = clickFirst; }
    void SetCapabilities(const QStringList& capabilities) { daemon_.capabilities = capabilities; }
    void SetPresent(bool present) {
        if (present)
            bus_.registerService(daemonInterface);
        else
            bus_.unregisterService(daemonInterface);
    }

private:
    QDBusConnection bus_;
    NotificationDaemon& daemon_;
};

class NotificationsRole : public StandInRole {
public:
    bool install(QDBusConnection& bus, CallLog& log) override {
        daemon_ = std::make_unique<NotificationDaemon>(bus, log);
        control_ = std::make_unique<NotificationsControl>(bus, *daemon_);
        const bool exported =
            bus.registerObject(daemonPath, daemon_.get(), QDBusConnection::ExportAllSlots) &&
            bus.registerObject("/org/corvanelle/test/notifications", control_.get(),
                               QDBusConnection::ExportAllSlots);
        return takeService(bus, exported, daemonInterface, "notifications", log);
    }

private:
    std::unique_ptr<NotificationDaemon> daemon_;
    std::unique_ptr<NotificationsControl> control_;
};

} // namespace

std::unique_ptr<StandInRole> makeNotificationsRole() {
    return std::make_unique<NotificationsRole>();
}

} // namespace corvanelle::testing

#include "NotificationsRole.moc"
