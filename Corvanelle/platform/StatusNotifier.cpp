/*
 * Turns each sync's HelperStatus into at most one notification and keeps the same one from being
 * posted twice. alert() maps the status kind to an identifier, a title and a body, or to none.
 * update() compares that identifier with the one stored under "lastNotified" and with the one
 * whose posting is still unanswered. It shows the notification through the NotificationCenter only
 * when it is new, and stores it in the settings only once the center accepts it. A status without
 * an alert clears all three and withdraws the notification.
 */
#include "Corvanelle/platform/StatusNotifier.h"

#include "Corvanelle/text/DisplayText.h"

#include <QCoreApplication>

namespace corvanelle {

namespace {

constexpr const char* lastNotifiedKey = "lastNotified";

QString text(const char* english) {
    return QCoreApplication::translate("StatusNotifier", english);
}

} // namespace

StatusNotifier::StatusNotifier(std::unique_ptr<NotificationCenter> center, QSettings& settings)
    : center_(std::move(center)), settings_(settings) {
    // The connection's context is center_, which this notifier owns, so the connection ends with
    // the center. onOpen_ is read at click time, so setOnOpen() may be called after construction.
    QObject::connect(center_.get(), &NotificationCenter::clicked, center_.get(), [this] {
        if (onOpen_)
            onOpen_();
    });
}

// settings_ is bound to *settings before ownSettings_ takes the pointer. ownSettings_ is declared
// before center_, so it is destroyed after the center and its connection.
StatusNotifier::StatusNotifier(std::unique_ptr<NotificationCenter> center,
                               std::unique_ptr<QSettings> settings)
    : StatusNotifier(std::move(center), *settings) {
    ownSettings_ = std::move(settings);
}

StatusNotifier::~StatusNotifier() = default;

std::optional<StatusNotifier::Alert> StatusNotifier::alert(const HelperStatus& status,
                                                           const std::filesystem::path& accessFolder) {
    switch (status.kind()) {
    case HelperStatus::Kind::failed:
        // The failure code is part of the identifier, so a failure with another code counts as a
        // new alert and is posted again.
        return Alert{"failed-" + QString::fromStdString(status.code()),
                     text("Your signature couldn't be updated"), text("Click for details.")};
    case HelperStatus::Kind::needsReconnect:
        return Alert{"reconnect", text("Your Corvanelle link has changed"),
                     text("Open the newest link from your email and click Connect.")};
    case HelperStatus::Kind::damaged:
        return Alert{"damaged", text("Your signature was changed"),
                     text("It was changed or removed in Mail. Click to restore it.")};
    case HelperStatus::Kind::needsFullDiskAccess:
        // No settings pane grants it here: the user makes the folder readable.
        return Alert{"fda", text("Corvanelle needs access to Mail"),
                     accessFolder.empty()
                         ? text("Click to see how to allow it, so your signature stays up to date.")
                         : text("It can't read the folder %1. Click to see how to make it readable, so "
                                "your signature stays up to date.")
                               .arg(isolated(QString::fromStdString(accessFolder.string())))};
    case HelperStatus::Kind::mailNotConfigured:
        return Alert{"mail", text("Apple Mail isn't set up yet"),
                     text("Add your email account in Mail. Corvanelle then adds your signature.")};
    // These kinds fall through to none, which makes update() withdraw any standing notification.
    case HelperStatus::Kind::waitingForMail:
    case HelperStatus::Kind::notConnected:
    case HelperStatus::Kind::notPublished:
    case HelperStatus::Kind::upToDate:
    case HelperStatus::Kind::keyringLocked: // the keyring's own prompt asks the person
    case HelperStatus::Kind::keyringUnavailable:
        break;
    }
    return std::nullopt;
}

void StatusNotifier::update(const HelperStatus& status) {
    const std::optional<Alert> next = alert(status, accessFolder_);
    if (!next) {
        wanted_.reset();
        posting_.reset();
        // Forgetting "lastNotified" means that an alert coming back after a status that needs no
        // alert is posted again.
        settings_.remove(lastNotifiedKey);
        center_->withdraw();
        return;
    }
    wanted_ = next->identifier;
    // An accepted alert "damaged" leaves "lastNotified" as "damaged", so later syncs with that
    // status return here. A change to "reconnect" differs and is posted in its place. A second
    // update that comes before the center answers is stopped by posting_.
    if (settings_.value(lastNotifiedKey).toString() == next->identifier || posting_ == next->identifier)
        return; // standing already, or on its way
    posting_ = next->identifier;
    center_->show(next->title, next->body, [this, identifier = next->identifier](bool accepted) {
        // A later update may have started another posting, so posting_ is cleared only while it
        // still names this one. The wanted_ check keeps an answer that arrives after the status
        // moved on from marking an outdated alert as standing.
        if (posting_ == identifier)
            posting_.reset();
        // Remembered only once shown: a notification refused because the service was not up
        // yet is posted again after the next sync.
        if (accepted && wanted_ == identifier)
            settings_.setValue(lastNotifiedKey, identifier);
    });
}

void StatusNotifier::setAccessFolder(const std::filesystem::path& folder) {
    accessFolder_ = folder;
}

void StatusNotifier::setOnOpen(std::function<void()> onOpen) {
    onOpen_ = std::move(onOpen);
}

} // namespace corvanelle
