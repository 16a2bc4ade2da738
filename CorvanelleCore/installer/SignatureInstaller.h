#pragma once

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
    // saves the record. Throws only InstallerError.
    InstallOutcome install(const InstallRequest& request) const;

    // Whether the recorded signature is still intact; only reads. Throws only
    // InstallerError::fullDiskAccessMissing (the recorded folder cannot be listed for want of
    // permission).
    SignatureHealth health() const;

    // Takes our signature out of Mail's store (index entry, file, assignment) and forgets the
    // record. A signature whose file lacks our marker is left alone and only forgotten. Throws
    // only InstallerError; the record then stays for a later attempt.
    void remove() const;

    // Whether the local store can be read (a missing store counts as readable).
    bool hasFullDiskAccess() const noexcept;

    // Mail's accounts from the local store's account map, ascending by address; none when the
    // local store cannot be read, empty when it has no readable map.
    std::optional<std::vector<MailAccount>> mailAccounts() const noexcept;

    // The account an address belongs to: an exact match (any case) first, else one equal in
    // AccountsMap::normalize() form; the result carries the account's own address.
    AccountAssignment accountMatch(const std::string& email) const noexcept;
};

} // namespace corvanelle
