// The keyring that keeps the device token: asked to unlock before a connect registers, and when
// a sync finds it locked. Its prompt is the person's: nothing here cancels it or waits for it.
#include "Corvanelle/app/AppModel.h"
#include "Corvanelle/app/ConnectErrorText.h"

#include <QtDebug>

namespace corvanelle {

void AppModel::followKeyring() {
    if (platform_.keyring)
        connect(platform_.keyring.get(), &KeyringAccess::answered, this, &AppModel::keyringAnswered);
}

void AppModel::openKeyring() {
    assign(waitingForKeyring_, true, &AppModel::waitingForKeyringChanged);
    platform_.keyring->open(); // joins a request still pending
}

void AppModel::askKeyringIfLocked() {
    // As the desktop's own tools do, once per lock: after a dismissal only the person asks again.
    if (platform_.keyring && status_.kind() == HelperStatus::Kind::keyringLocked && !unlockDeclined_ &&
        !waitingForKeyring_)
        openKeyring();
}

void AppModel::unlockKeyring() {
    if (!platform_.keyring) {
        checkNow();
        return;
    }
    unlockDeclined_ = false;
    openKeyring();
}

bool AppModel::cancelConnect() {
    if (!keyringConnect_)
        return false;
    keyringConnect_.reset();
    connectQueued_ = false;
    updateBusy();
    return true;
}

void AppModel::keyringAnswered(KeyringAccess::Outcome outcome, const QString& reason) {
    assign(waitingForKeyring_, false, &AppModel::waitingForKeyringChanged);
    if (outcome != KeyringAccess::Outcome::unlocked)
        qWarning().noquote() << "Corvanelle: the keyring was not unlocked:" << reason;
    if (keyringConnect_) {
        const PersonLink link = *keyringConnect_;
        keyringConnect_.reset();
        if (outcome == KeyringAccess::Outcome::dismissed) {
            connectQueued_ = false;
            updateBusy();
            assign(connectError_,
                   std::optional(connectErrorText(
                       OperationError{OperationError::Kind::keyring, 0, reason.toStdString()})),
                   &AppModel::connectErrorChanged);
            return;
        }
        // A missing keyring is found again by the engine's own check, which says what is missing.
        submitConnect(link);
        return;
    }
    if (outcome == KeyringAccess::Outcome::unlocked) {
        unlockDeclined_ = false;
        sync(true); // the token can be read now; the fetch the locked keyring held back follows
    } else if (outcome == KeyringAccess::Outcome::dismissed) {
        unlockDeclined_ = true;
    }
}

} // namespace corvanelle
