/*
 * Builds the status window's check action, which holds the updater weakly, and answers the
 * controller's install question by running the installation at once.
 */
#include "Corvanelle/app/Updater.h"

namespace corvanelle {

std::function<void()> Updater::checkForUpdatesAction() {
    if (!controller_)
        return {};
    return [updater = QPointer<Updater>(this)] {
        if (updater && updater->controller_)
            updater->controller_->checkForUpdates();
    };
}

bool Updater::installUpdateNow(const std::function<void()>& installImmediately) {
    installImmediately();
    return true;
}

} // namespace corvanelle
