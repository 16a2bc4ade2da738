/*
 * Runs one keyring-opening request as a chain of asynchronous D-Bus calls. open() reads the
 * default alias and goes on to unlock(), or to create() when there is none; either may hand over
 * to prompt() when the service returns a prompt path. call() wraps every method call with the
 * answerLimit timeout and turns an error reply into an unavailable outcome. pending_ keeps a
 * second open() from starting a chain while one runs. finish() is the one place that clears the
 * prompt state and pending_ and emits answered, and it does nothing once pending_ is false.
 */
#include "Corvanelle/linux/SecretServiceKeyring.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace corvanelle {

namespace {

constexpr const char* servicePath = "/org/freedesktop/secrets";
constexpr const char* serviceInterface = "org.freedesktop.Secret.Service";
constexpr const char* promptInterface = "org.freedesktop.Secret.Prompt";
// The protocol's "no object" path, which the service returns where there is no collection or no
// prompt.
const QString noObject = QStringLiteral("/");

} // namespace

SecretServiceKeyring::SecretServiceKeyring(QDBusConnection bus, QObject* parent)
    : KeyringAccess(parent), bus_(std::move(bus)) {}

void SecretServiceKeyring::open() {
    // Returns without emitting; the caller gets the answer of the request already running.
    if (pending_)
        return; // one prompt at a time: a second Unlock under an open one aborts gnome-keyring
    pending_ = true;
    if (!bus_.isConnected()) {
        finish(Outcome::unavailable, QStringLiteral("no session bus"));
        return;
    }
    call(servicePath, serviceInterface, "ReadAlias", {QStringLiteral("default")},
         [this](const QDBusMessage& reply) {
             // A missing argument, or one that is not an object path, casts to an empty path,
             // which counts as no collection.
             const auto collection = qdbus_cast<QDBusObjectPath>(reply.arguments().value(0));
             if (collection.path().isEmpty() || collection.path() == noObject)
                 create();
             else
                 unlock(collection);
         });
}

void SecretServiceKeyring::call(const QString& path, const QString& interface, const QString& method,
                                const QVariantList& arguments, Next next) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    auto* watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(message, static_cast<int>(answerLimit.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, method, next = std::move(next)] {
                watcher->deleteLater();
                const QDBusMessage reply = watcher->reply();
                if (reply.type() == QDBusMessage::ErrorMessage) {
                    // The method's name leads the reason, e.g. "Unlock: ..."; a timeout after
                    // answerLimit also arrives here as an error reply.
                    finish(Outcome::unavailable, method + QStringLiteral(": ") + reply.errorMessage());
                    return;
                }
                next(reply);
            });
}

void SecretServiceKeyring::unlock(const QDBusObjectPath& collection) {
    call(servicePath, serviceInterface, "Unlock", {QVariant::fromValue(QList<QDBusObjectPath>{collection})},
         [this, collection](const QDBusMessage& reply) {
             const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0));
             const auto promptPath = qdbus_cast<QDBusObjectPath>(reply.arguments().value(1));
             // A prompt takes precedence; only without one does the list of unlocked collections
             // decide.
             if (promptPath.path() != noObject && !promptPath.path().isEmpty())
                 prompt(reply.service(), promptPath);
             else if (unlocked.contains(collection))
                 finish(Outcome::unlocked, {});
             else
                 finish(Outcome::dismissed, QStringLiteral("the keyring refused to unlock"));
         });
}

void SecretServiceKeyring::create() {
    // As a first store would: the service asks the person for the new keyring's password.
    const QVariantMap properties{
        {QStringLiteral("org.freedesktop.Secret.Collection.Label"), QStringLiteral("Login")}};
    call(servicePath, serviceInterface, "CreateCollection", {properties, QStringLiteral("default")},
         [this](const QDBusMessage& reply) {
             const auto collection = qdbus_cast<QDBusObjectPath>(reply.arguments().value(0));
             const auto promptPath = qdbus_cast<QDBusObjectPath>(reply.arguments().value(1));
             // As in unlock(), a prompt comes first; without one, a real collection path means it
             // was made unlocked.
             if (promptPath.path() != noObject && !promptPath.path().isEmpty())
                 prompt(reply.service(), promptPath);
             else if (collection.path() != noObject && !collection.path().isEmpty())
                 finish(Outcome::unlocked, {});
             else
                 finish(Outcome::dismissed, QStringLiteral("the keyring made no default collection"));
         });
}

void SecretServiceKeyring::prompt(const QString& sender, const QDBusObjectPath& promptPath) {
    // Listen before asking, so that an answer given at once is not missed; only the service
    // that handed out the prompt may end it.
    promptSender_ = sender;
    promptPath_ = promptPath.path();
    // Filtering on the sender's unique name and the prompt path limits which Completed signals
    // reach promptCompleted.
    bus_.connect(promptSender_, promptPath_, promptInterface, "Completed", this,
                 SLOT(promptCompleted(bool, QDBusVariant)));
    // The prompt call itself returns at once; the person's answer comes as Completed, without
    // any time limit.
    call(promptPath_, promptInterface, "Prompt", {QString()}, [](const QDBusMessage&) {});
}

void SecretServiceKeyring::promptCompleted(bool dismissed, const QDBusVariant&) {
    // A Completed that arrives after the request has finished is ignored.
    if (!pending_ || promptPath_.isEmpty())
        return;
    if (dismissed)
        finish(Outcome::dismissed, QStringLiteral("the unlock prompt was dismissed"));
    else
        finish(Outcome::unlocked, {});
}

void SecretServiceKeyring::finish(Outcome outcome, const QString& reason) {
    if (!pending_)
        return;
    // Only a connected prompt needs disconnecting.
    if (!promptPath_.isEmpty())
        bus_.disconnect(promptSender_, promptPath_, promptInterface, "Completed", this,
                        SLOT(promptCompleted(bool, QDBusVariant)));
    promptSender_.clear();
    promptPath_.clear();
    // pending_ is cleared before emitting, so a handler of answered may call open() again at once.
    pending_ = false;
    emit answered(outcome, reason);
}

} // namespace corvanelle
