// The operations the user starts: connect, account choice, repair, quitting Mail to install,
// the login item and disconnect.
#include "Corvanelle/app/AppModel.h"
#include "Corvanelle/app/ConnectErrorText.h"
#include "CorvanelleHelperKit/link/PersonLink.h"

#include <QtDebug>

namespace corvanelle {

bool AppModel::connectWithLink(const QString& text) {
    if (connectQueued_)
        return false; // one registration at a time: a second would replace the first's token
    assign(connectError_, std::optional<QString>(), &AppModel::connectErrorChanged);
    const auto link = PersonLink::parse(text.toStdString());
    if (!link) {
        const bool unshowable =
            PersonLink::refusal(text.toStdString()) == PersonLink::Refusal::unshowableHost;
        assign(connectError_, std::optional(unshowable ? unshowableHostText() : notALinkText()),
               &AppModel::connectErrorChanged);
        return true;
    }
    connectQueued_ = true;
    if (platform_.keyring) {
        keyringConnect_ = *link;
        updateBusy();
        openKeyring();
        return true;
    }
    submitConnect(*link);
    return true;
}

void AppModel::submitConnect(const PersonLink& link) {
    submit(EngineWorker::Operation::connect, [link](SyncEngine& engine) { engine.connect(link); });
}

void AppModel::connectFinished(const std::optional<OperationError>& error) {
    if (error) {
        // The keyring's own reason (never a secret) for whoever reads the log.
        if (error->kind == OperationError::Kind::noKeyring || error->kind == OperationError::Kind::keyring)
            qWarning().noquote() << "Corvanelle: the device token could not be kept:"
                                 << QString::fromStdString(error->text);
        assign(connectError_, std::optional(connectErrorText(*error)), &AppModel::connectErrorChanged);
    } else {
        setSetupDone(false);
        if (platform_.loginItem && !platform_.loginItem->isEnabled()) {
            try {
                platform_.loginItem->setEnabled(true);
            } catch (...) {
                // the user can still turn it on in the status window
            }
        }
    }
    copyFields();
    // Also after a failure: the previous connection's fetch timer keeps running.
    rearm();
}

void AppModel::chooseAccount(const QString& email) {
    ++otherOperations_;
    submit(EngineWorker::Operation::chooseAccount,
           [email = email.toStdString()](SyncEngine& engine) { engine.chooseAccount(email); });
}

void AppModel::disconnect(bool removeSignature) {
    ++otherOperations_;
    submit(EngineWorker::Operation::disconnect,
           [removeSignature](SyncEngine& engine) { engine.disconnect(removeSignature); });
}

void AppModel::disconnectFinished(const std::optional<OperationError>& error) {
    if (error) {
        copyFields();
        emit disconnectFailed();
        return;
    }
    setFdaSkipped(false);
    setSetupDone(false);
    copyFields();
    rearm();
    if (platform_.notifier)
        platform_.notifier->update(HelperStatus::upToDate());
}

void AppModel::repair() {
    assign(userRequestedRepair_, true, &AppModel::userRequestedRepairChanged);
    sync(false);
}

void AppModel::quitMailAndInstall() {
    if (platform_.mailControl && platform_.mailControl->quitMail()) {
        // The sync follows when Mail has quit, and Mail is reopened after it.
        assign(reopenMail_, true, &AppModel::reopenMailChanged);
        return;
    }
    sync(false);
}

void AppModel::setLaunchAtLogin(bool enabled) {
    if (platform_.loginItem && platform_.loginItem->isEnabled() != enabled) {
        try {
            platform_.loginItem->setEnabled(enabled);
        } catch (const std::exception& error) {
            qWarning().noquote() << "Corvanelle: login item change failed:" << error.what();
        }
    }
    refresh();
}

void AppModel::openFullDiskAccessSettings() {
    findAccessFolder();
    if (platform_.folderOpener)
        platform_.folderOpener->showFolder(accessFolder_.shown);
    startFullDiskAccessPoll();
}

} // namespace corvanelle
