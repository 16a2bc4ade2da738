#include "Corvanelle/linux/FreedesktopNotifications.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace corvanelle {

namespace {

constexpr const char* path = "/org/freedesktop/Notifications";
constexpr const char* interface = "org.freedesktop.Notifications";
// The action a daemon invokes when the notification itself is clicked.
constexpr const char* defaultAction = "default";

} // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QObject* parent)
    : NotificationCenter(parent), bus_(std::move(bus)) {
    // No sender in the match: every look-alike reaches us and is checked here, by name and id.
    bus_.connect(QString(), path, interface, "ActionInvoked", this,
                 SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    bus_.connect(QString(), path, interface, "NotificationClosed", this,
                 SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
}

FreedesktopNotifications::~FreedesktopNotifications() {
    bus_.disconnect(QString(), path, interface, "ActionInvoked", this,
                    SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    bus_.disconnect(QString(), path, interface, "NotificationClosed", this,
                    SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
}

void FreedesktopNotifications::show(const QString& title, const QString& body,
                                    std::function<void(bool accepted)> answered) {
    run(Request{true, title, body, std::move(answered)});
}

void FreedesktopNotifications::withdraw() {
    run(Request{});
}

void FreedesktopNotifications::run(Request request) {
    if (calling_) {
        if (waiting_ && waiting_->answered)
            waiting_->answered(false); // replaced before it was sent
        waiting_ = std::move(request);
        return;
    }
    if (!request.show) {
        if (current_ != 0) {
            QDBusMessage close =
                QDBusMessage::createMethodCall(service, path, interface, "CloseNotification");
            close << current_;
            bus_.asyncCall(close); // the answer tells nothing we need
            current_ = 0;
        }
        return;
    }

    if (!bus_.isConnected()) {
        // No bus at all: Qt would never finish the call, so the refusal is answered here, later
        // as any answer is.
        QMetaObject::invokeMethod(
            this,
            [answered = std::move(request.answered)] {
                if (answered)
                    answered(false);
            },
            Qt::QueuedConnection);
        return;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(service, path, interface, "Notify");
    notify << QStringLiteral("Corvanelle") << current_ << QString() << request.title << request.body
           << QStringList{defaultAction, tr("Open")} << QVariantMap() << -1;
    calling_ = true;
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(notify), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, answered = std::move(request.answered)](QDBusPendingCallWatcher* finished) {
                notifyAnswered(finished, answered);
            });
}

void FreedesktopNotifications::notifyAnswered(QDBusPendingCallWatcher* call,
                                              const std::function<void(bool)>& answered) {
    call->deleteLater();
    calling_ = false;
    const QDBusPendingReply<uint> reply = *call;
    const bool accepted = !reply.isError();
    if (accepted) {
        const QString sender = reply.reply().service();
        if (sender != daemon_) {
            // Another service now: the ids of the one before mean nothing to it.
            daemon_ = sender;
            ids_.clear();
        }
        current_ = reply.value();
        ids_.insert(current_);
    }
    if (answered)
        answered(accepted);
    if (waiting_) {
        Request next = std::move(*waiting_);
        waiting_.reset();
        run(std::move(next));
    }
}

bool FreedesktopNotifications::fromService(const QDBusMessage& message, uint id) const {
    return !daemon_.isEmpty() && message.service() == daemon_ && ids_.contains(id);
}

void FreedesktopNotifications::onActionInvoked(uint id, const QString& action, const QDBusMessage& message) {
    if (fromService(message, id) && action == defaultAction)
        emit clicked();
}

void FreedesktopNotifications::onNotificationClosed(uint id, uint, const QDBusMessage& message) {
    if (!fromService(message, id))
        return;
    ids_.remove(id);
    if (id == current_)
        current_ = 0;
}

} // namespace corvanelle
