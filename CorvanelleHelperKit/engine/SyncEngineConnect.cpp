/*
 * connect registers this computer and keeps its token before replacing the state and syncing.
 * disconnect forgets the token and the state, removing the signature from Mail first if asked.
 * chooseAccount records an address and syncs without forcing a fetch.
 */
#include "CorvanelleCore/installer/InstallerError.h"
#include "CorvanelleHelperKit/client/HelperAPI.h"
#include "CorvanelleHelperKit/engine/SyncEngine.h"

namespace corvanelle {

void SyncEngine::connect(const PersonLink& link) {
    // Where the token could not be kept, the server must not register a device for it.
    tokens_->checkWritable();
    // If registration throws, nothing local has been written yet.
    const RegisterResponse answer =
        api(link.baseURL).registerDevice(link.link, deviceName, helperVersion, osVersion);
    // The token is stored before the state is replaced, so a failing write leaves the old state in
    // place.
    tokens_->write(answer.deviceToken);

    HelperState connected;
    connected.baseURL = link.baseURL;
    connected.deviceId = answer.deviceId;
    connected.personName = answer.person.name;
    connected.personEmail = answer.person.email;
    connected.orgName = answer.org.name;
    // The server's interval is clamped, for example 30 seconds becomes 60.
    connected.pollIntervalSeconds = pollInterval(answer.pollIntervalSeconds);
    state_ = std::move(connected);
    saveState();

    sync(true, false);
}

void SyncEngine::disconnect(bool removeSignature) {
    if (removeSignature) {
        // Checked before removal, so a throw leaves the signature, the token and the state
        // untouched.
        if (isMailRunning_())
            throw InstallerError::locked("Mail is open");
        installer_->remove();
    }
    tokens_->remove();
    state_ = HelperState();
    saveState();
    status_ = HelperStatus::notConnected();
    accountAssignment_.reset();
}

void SyncEngine::chooseAccount(const std::string& email) {
    state_.mailAccountEmail = email;
    // Cleared so the next apply matches the new address afresh instead of showing the old account.
    accountAssignment_.reset();
    saveState();
    sync(false, false);
}

} // namespace corvanelle
