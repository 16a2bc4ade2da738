/*
 * Holds the installer's settings and the steps its operations share: reading the record, choosing
 * the store to write to, and taking the operation lock. resolveStore asks the locator for both
 * stores and prefers the one it reports as active. It then falls back in a fixed order and throws
 * the InstallerError that explains why no store fits.
 */
#include "CorvanelleCore/installer/SignatureInstaller.h"

#include "CorvanelleCore/format/SignatureFileName.h"
#include "CorvanelleCore/installer/InstallerError.h"

namespace corvanelle {

namespace {

// Usable means fully accessible and having a signatures folder.
bool usable(const StoreInfo& store) {
    return store.access == StoreAccess::ok && store.signaturesDir.has_value();
}

} // namespace

SignatureInstaller::SignatureInstaller(StoreLocator locator, std::filesystem::path stateURL,
                                       std::string mailBuild)
    : locator(std::move(locator)), stateURL(std::move(stateURL)), mailBuild(std::move(mailBuild)) {}

std::optional<InstalledSignature> SignatureInstaller::state() const noexcept {
    try {
        std::optional<InstalledSignature> record = InstalledSignature::load(stateURL);
        // Its id becomes a file name in the recorded folder; one that could name anything
        // else is no record of ours.
        if (record && !isSafeUniqueId(record->uniqueId))
            return std::nullopt;
        return record;
    } catch (...) {
        return std::nullopt; // an unreadable record reads as no record
    }
}

StoreInfo SignatureInstaller::resolveStore() const {
    auto [local, icloud] = locator.detectAll();
    const ActiveStore active = StoreLocator::activeStore(local, icloud);

    // An active local store is taken whenever it has a signatures folder. An active iCloud store
    // must also be usable.
    if (active.kind() == StoreKind::local && local.signaturesDir)
        return local;
    if (active.kind() == StoreKind::icloud && usable(icloud))
        return icloud;
    if (usable(local))
        return local;
    // This check comes before the inactive iCloud store. So a local store with noPermission and a
    // usable but inactive iCloud store yields fullDiskAccessMissing.
    if (local.access == StoreAccess::noPermission)
        throw InstallerError::fullDiskAccessMissing();
    if (usable(icloud))
        return icloud;
    throw InstallerError::mailNotConfigured();
}

// Every failure from OperationLock, including a wait that runs out, leaves as an InstallerError
// through classifying.
OperationLock SignatureInstaller::lockOperation() const {
    try {
        return OperationLock(operationLock);
    } catch (...) {
        throw InstallerError::classifying(std::current_exception());
    }
}

} // namespace corvanelle
