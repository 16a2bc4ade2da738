/*
 * Serves org.freedesktop.Application on one D-Bus connection and turns each accepted call into a
 * message emitted later through messageReceived. listen() registers the object and asks for the
 * bus name without queueing; nameRequested then reports whether it was got. takeStartMessage puts
 * a child application on another bus and forwards its messages, removing it again if that bus
 * keeps the name from it. The destructor deletes these children, closes their connections and then
 * releases its own name.
 */
#include "Corvanelle/linux/FreedesktopApplication.h"

#include "Corvanelle/linux/BusActivation.h"
#include "Corvanelle/linux/InstanceWire.h"
#include "Corvanelle/platform/LaunchEntry.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QTimer>

namespace corvanelle {

namespace {

// RequestName: fail rather than wait in the queue; a running instance keeps the name.
constexpr uint doNotQueue = 4;
// RequestName replies that count as owning the name: 1 when this connection just became its owner,
// 4 when it already was.
constexpr uint primaryOwner = 1;
constexpr uint alreadyOwner = 4;

} // namespace

FreedesktopApplication::FreedesktopApplication(QDBusConnection bus, QObject* parent)
    : DesktopActivation(parent), bus_(std::move(bus)) {}

FreedesktopApplication::~FreedesktopApplication() {
    // The applications on the other buses first: each releases its name on its own connection.
    for (FreedesktopApplication* other : findChildren<FreedesktopApplication*>(Qt::FindDirectChildrenOnly))
        delete other;
    // Each named connection is closed only after the child that used it has been deleted above.
    for (const QString& name : std::as_const(joined_))
        QDBusConnection::disconnectFromBus(name);
    // Without a registered object the name was never asked for, so there is nothing to release or
    // unregister.
    if (!registered_)
        return;
    bus_.unregisterObject(objectPath);
    // Lets a next run (a moved copy) have the name at once; nothing waits for the answer.
    QDBusMessage release = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "ReleaseName");
    release << QString::fromLatin1(applicationId);
    bus_.asyncCall(release);
}

bool FreedesktopApplication::listen() {
    if (!bus_.isConnected())
        return false;
    // Once true this stays true, so a second listen() skips registering but asks for the name
    // again.
    registered_ =
        registered_ || bus_.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
    if (!registered_)
        return false;
    QDBusMessage request = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "RequestName");
    request << QString::fromLatin1(applicationId) << doNotQueue;
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(request), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        // An error, or any reply code other than the two above, counts as not owned.
        const bool owned =
            !reply.isError() && (reply.value() == primaryOwner || reply.value() == alreadyOwner);
        if (!owned)
            qWarning("The session bus did not give this application the name %s.", applicationId);
        emit nameRequested(owned);
    });
    return true;
}

void FreedesktopApplication::awaitStartRequest(std::chrono::milliseconds limit) {
    // The check is made before the variables are removed, and they are removed on every call, even
    // when the wait is then skipped.
    const bool startedByBus = qgetenv("DBUS_STARTER_BUS_TYPE") == "session";
    for (const char* variable : {"DBUS_STARTER_BUS_TYPE", "DBUS_STARTER_ADDRESS"})
        qunsetenv(variable);
    if (!startedByBus || !registered_)
        return;
    // The loop ends at the first message, at a refused name or at the limit; a granted name alone
    // does not end it, because the call that started the process is still to arrive.
    QEventLoop loop;
    connect(this, &DesktopActivation::messageReceived, &loop, &QEventLoop::quit);
    connect(this, &FreedesktopApplication::nameRequested, &loop, [&loop](bool owned) {
        if (!owned)
            loop.quit();
    });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
}

bool FreedesktopApplication::takeStartMessage(const QString& message) {
    const auto address = BusActivation::joinedBus(message.toStdString());
    // A message from which joinedBus yields no address is not taken here; the caller keeps it.
    if (!address)
        return false;
    // The connection name follows from the address, so a second start from the same bus finds the
    // same connection in joined_.
    const QString name = QStringLiteral("corvanelle-desktop ") + QString::fromStdString(*address);
    QDBusConnection bus = QDBusConnection(name);
    if (joined_.contains(name) && bus.isConnected())
        return true; // on that bus already: its requests come here
    if (joined_.removeAll(name) > 0)
        QDBusConnection::disconnectFromBus(name); // a bus that has gone; it may be a new one now
    bus = QDBusConnection::connectToBus(QString::fromStdString(*address), name);
    // Parented to this, so the destructor's findChildren reaches it.
    auto* other = new FreedesktopApplication(bus, this);
    joined_ << name;
    // On failure the child and its connection are undone and the window is shown instead; true
    // because the message was dealt with.
    if (!other->listen()) {
        qWarning("Cannot reach the bus that started a later start (%s): %s", address->c_str(),
                 qPrintable(bus.lastError().message()));
        delete other;
        joined_.removeAll(name);
        QDBusConnection::disconnectFromBus(name);
        post(QString::fromUtf8(reopenMessage));
        return true;
    }
    connect(other, &DesktopActivation::messageReceived, this, &DesktopActivation::messageReceived);
    // Without the name the request is not ours: the bus gave it to the name's owner.
    connect(other, &DesktopActivation::nameRequested, this, [this, other, name](bool owned) {
        if (owned)
            return;
        other->deleteLater();
        joined_.removeAll(name);
        // Queued, so the connection is not closed while this handler, run from the child's signal,
        // is still on the stack.
        QMetaObject::invokeMethod(
            this, [name] { QDBusConnection::disconnectFromBus(name); }, Qt::QueuedConnection);
    });
    return true;
}

void FreedesktopApplication::post(const QString& message) {
    // Queued, so the reply to the D-Bus call under way goes out before receivers act on the
    // message.
    QMetaObject::invokeMethod(
        this, [this, message] { emit messageReceived(message); }, Qt::QueuedConnection);
}

void FreedesktopApplication::Activate(const QVariantMap&) {
    post(QString::fromUtf8(reopenMessage));
}

void FreedesktopApplication::Open(const QStringList& uris, const QVariantMap&) {
    // For example, an empty list or nine links refuse the whole call and nothing is posted.
    if (uris.isEmpty() || uris.size() > maxLinks) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("Open takes 1 to %1 links.").arg(maxLinks));
        return;
    }
    // Every link is checked before any is posted, so one bad link at the end refuses the links
    // before it too.
    for (const QString& uri : uris)
        if (uri.isEmpty() || static_cast<std::size_t>(uri.toUtf8().size()) > InstanceWire::maxMessageBytes) {
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("A link is empty or longer than %1 bytes.")
                                                        .arg(InstanceWire::maxMessageBytes));
            return;
        }
    for (const QString& uri : uris)
        post(uri);
}

void FreedesktopApplication::ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {
    sendErrorReply(QDBusError::NotSupported, QStringLiteral("Corvanelle has no actions."));
}

std::unique_ptr<DesktopActivation> makeDesktopActivation() {
    // The instance that the destructor releases is this session-bus one; other buses come only
    // through takeStartMessage.
    return std::make_unique<FreedesktopApplication>(QDBusConnection::sessionBus());
}

} // namespace corvanelle
