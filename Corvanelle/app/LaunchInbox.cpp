#include "Corvanelle/app/LaunchInbox.h"

#include "Corvanelle/platform/SingleInstance.h"

#include <QUrl>
#include <utility>

namespace corvanelle {

namespace {

bool isReopen(const QString& message) {
    return message == SingleInstance::reopenMessage();
}

} // namespace

LaunchAction launchAction(const QString& message) {
    if (isReopen(message))
        return LaunchAction::showMainWindow;
    const QUrl url(message, QUrl::StrictMode);
    // A text that is no URL shows the window rather than nothing at all.
    return url.isValid() && !url.scheme().isEmpty() ? LaunchAction::handleURL : LaunchAction::showMainWindow;
}

void LaunchInbox::receive(const QString& message) {
    if (handler_)
        handler_(message);
    else if (!isReopen(message))
        pending_ = message;
}

std::optional<QString> LaunchInbox::launch(Handler handler) {
    handler_ = std::move(handler);
    return std::exchange(pending_, std::nullopt);
}

} // namespace corvanelle
