#pragma once

#include "CorvanelleCore/files/OperationLock.h"
#include "CorvanelleCore/format/MailAccount.h"
#include "CorvanelleCore/installer/AccountAssignment.h"
#include "CorvanelleCore/installer/InstallOutcome.h"
#include "CorvanelleCore/installer/InstallRequest.h"
#include "CorvanelleCore/installer/InstalledSignature.h"
#include "CorvanelleCore/installer/SignatureHealth.h"
#include "CorvanelleCore/store/StoreInfo.h"
#include "CorvanelleCore/store/StoreLocator.h"
#include "CorvanelleCore/util/Uuid.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvanelle {

// The one service through which the rest of the system touches Mail's signature store. It holds
// only its settings and keeps no state between calls; callers serialise calls and keep Mail
// closed while it writes. Nothing is written into Mail's store that was not proved first, and
// a signature whose file lacks our marker is never changed.
class SignatureInstaller {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    SignatureInstaller(StoreLocator locator, std::filesystem::path stateURL, std::string mailBuild);

    StoreLocator locator;           // finds and inspects the stores
    std::filesystem::path stateURL; // the installed-signature record ("installed.json")
    std::string mailBuild;          // written into the signature file's headers
    Clock clock = [] { return std::chrono::system_clock::now(); }; // stamps the record
    UuidSource uuids = newUuid; // new unique ids and the signature file's Message-Id

    // One writer of ours at a time: held by install() and remove() for their whole run.
    OperationLock::Settings operationLock;

    // The record at stateURL; none when it is missing, unreadable, does not decode, or names a
    // unique id that cannot be a file name in the signatures folder. Never throws.
    std::optional<InstalledSignature> state() const noexcept;

    // The store to write to; its signaturesDir is always present. Throws only InstallerError:
    // fullDiskAccessMissing when the local store cannot be read and no iCloud store is usable,
    // mailNotConfigured when neither store has a signatures folder.
    StoreInfo resolveStore() const;

    // Installs the signature, or brings an existing installation up to date (new version,
    // repair, account change), writing only what differs: signature file, index entry, account
    // map, in that order; then proves that nothing else in the folder or the index changed and
    // saves the record. Every byte is worked out before the first write, and what is about to be
    // created is saved in the record file first, so that an install cut short at any point is
    // finished by the next install or removal; what an earlier run left (old signatures of a
    // move, our temporary files) is cleaned up first. Throws only InstallerError: a record file
    // that cannot be saved is writeFailed before Mail's store is touched, a lock on our file that
    // we may not clear is locked naming it.
    InstallOutcome install(const InstallRequest& request) const;

    // Whether the recorded signature is still intact; only reads. An old signature still to be
    // removed from another store counts as storeChanged, so that the next install finishes the
    // move. Throws only InstallerError::fullDiskAccessMissing (the recorded folder cannot be
    // listed for want of permission).
    SignatureHealth health() const;

    // Takes our signature out of Mail's store (index entry, file, assignment), and whatever an
    // unfinished install or move left, and forgets the record; an unfinished install whose entry
    // or assignment another program may write back (shownToOthers) stays listed as a removal for
    // the next run to look at once more. A signature whose file lacks our marker is left alone
    // and only forgotten. Everything that can refuse is checked before the
    // first change. Throws only InstallerError (a folder we may not list is fullDiskAccessMissing);
    // the record then stays for a later attempt.
    void remove() const;

    // Whether the local store can be read (a missing store counts as readable).
    bool hasFullDiskAccess() const noexcept;

    // Mail's accounts from the local store's account map, ascending by address; none when the
    // local store cannot be read, empty when it has no readable map.
    std::optional<std::vector<MailAccount>> mailAccounts() const noexcept;

    // The account an address belongs to: an exact match (any case) first, else one equal in
    // AccountsMap::normalize() form; the result carries the account's own address.
    AccountAssignment accountMatch(const std::string& email) const noexcept;

private:
    // Waits for another writer of ours to finish; InstallerError::writeFailed with
    // OperationLock::busyText when it does not within the wait.
    OperationLock lockOperation() const;
};

} // namespace corvanelle
