/*
 * Holds the last link that arrived before launch, ignoring reopen and login messages. Once
 * launch() installs the handler, every message goes straight to it. The waiting link is handed
 * back exactly once, because launch() clears it.
 */
#include "Corvanelle/app/LaunchInbox.h"

#include "Corvanelle/platform/SingleInstance.h"

#include <utility>

namespace corvanelle {

namespace {

// Messages that ask for no link to be handled.
bool isStartOnly(const QString& message) {
    return message == SingleInstance::reopenMessage() || message == SingleInstance::loginMessage();
}

} // namespace

void LaunchInbox::receive(const QString& message) {
    if (handler_)
        handler_(message);
    else if (!isStartOnly(message))
        pending_ = message;
}

std::optional<QString> LaunchInbox::launch(Handler handler) {
    handler_ = std::move(handler);
    return std::exchange(pending_, std::nullopt);
}

} // namespace corvanelle
