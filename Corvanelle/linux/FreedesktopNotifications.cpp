#include "Corvanelle/linux/FreedesktopNotifications.h"

#include "Corvanelle/platform/DesktopIdentity.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <utility>

namespace corvanelle {

namespace {

constexpr const char* path = "/org/freedesktop/Notifications";
constexpr const char* interface = "org.freedesktop.Notifications";
// The action a daemon invokes when the notification itself is clicked.
constexpr const char* defaultAction = "default";
// The most signals kept while a notification is being posted: a client that floods the bus with
// look-alikes meanwhile costs no more than this.
constexpr std::size_t earlyLimit = 64;

// `text` as the body markup's plain text: a folder's name with "&" or "<" shows as it is.
QString escapedMarkup(const QString& text) {
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&apos;"));
}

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
    if (!bodyMarkup_) {
        askCapabilities(std::move(request));
        return;
    }
    notify(std::move(request));
}

void FreedesktopNotifications::askCapabilities(Request request) {
    calling_ = true;
    auto* call = new QDBusPendingCallWatcher(
        bus_.asyncCall(QDBusMessage::createMethodCall(service, path, interface, "GetCapabilities")), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, request](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                calling_ = false;
                const QDBusPendingReply<QStringList> reply = *finished;
                // Unanswered, they are asked again before the next notification.
                if (!reply.isError())
                    bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
                if (waiting_) {
                    if (request.answered)
                        request.answered(false); // replaced before it was sent
                    runWaiting();
                    return;
                }
                notify(request);
            });
}

void FreedesktopNotifications::notify(Request request) {
    const QString body = bodyMarkup_.value_or(false) ? escapedMarkup(request.body) : request.body;
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, "Notify");
    message << QStringLiteral("Corvanelle") << current_ << QString::fromLatin1(desktopIdentity::iconName)
            << request.title << body << QStringList{defaultAction, tr("Open")}
            << QVariantMap{{QStringLiteral("desktop-entry"), QString::fromLatin1(desktopIdentity::id)}} << -1;
    calling_ = true;
    notifying_ = true;
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, answered = std::move(request.answered)](QDBusPendingCallWatcher* finished) {
                notifyAnswered(finished, answered);
            });
}

void FreedesktopNotifications::notifyAnswered(QDBusPendingCallWatcher* call,
                                              const std::function<void(bool)>& answered) {
    call->deleteLater();
    calling_ = false;
    notifying_ = false;
    const std::vector<Signal> early = std::exchange(early_, {});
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
    for (const Signal& signal : early)
        act(signal);
    if (answered)
        answered(accepted);
    runWaiting();
}

void FreedesktopNotifications::runWaiting() {
    if (!waiting_)
        return;
    Request next = std::move(*waiting_);
    waiting_.reset();
    run(std::move(next));
}

bool FreedesktopNotifications::fromService(const QString& sender, uint id) const {
    return !daemon_.isEmpty() && sender == daemon_ && ids_.contains(id);
}

void FreedesktopNotifications::onActionInvoked(uint id, const QString& action, const QDBusMessage& message) {
    if (action == defaultAction)
        receive(Signal{message.service(), id, true});
}

void FreedesktopNotifications::onNotificationClosed(uint id, uint, const QDBusMessage& message) {
    receive(Signal{message.service(), id, false});
}

void FreedesktopNotifications::receive(Signal signal) {
    if (notifying_ && !fromService(signal.sender, signal.id)) {
        if (early_.size() < earlyLimit)
            early_.push_back(std::move(signal));
        return;
    }
    act(signal);
}

void FreedesktopNotifications::act(const Signal& signal) {
    if (!fromService(signal.sender, signal.id))
        return;
    if (signal.click) {
        emit clicked();
        return;
    }
    ids_.remove(signal.id);
    if (signal.id == current_)
        current_ = 0;
}

} // namespace corvanelle
