#pragma once

#include "CorvanelleCore/format/MailAccount.h"
#include "CorvanelleCore/installer/AccountAssignment.h"
#include "CorvanelleCore/installer/InstallOutcome.h"
#include "CorvanelleCore/installer/InstallRequest.h"
#include "CorvanelleCore/installer/SignatureHealth.h"

#include <optional>
#include <string>
#include <vector>

namespace corvanelle {

// Mail's signature store as the sync engine sees it. Every operation is synchronous and runs
// on the caller's thread; the caller keeps Mail closed while it writes.
class SignatureInstalling {
public:
    virtual ~SignatureInstalling() = default;

    // Whether the installed signature is intact. May throw (an InstallerError, normally).
    virtual SignatureHealth health() = 0;
    // Installs, updates, repairs or assigns the signature. May throw.
    virtual InstallOutcome install(const InstallRequest& request) = 0;
    // Takes the signature out of Mail's store. May throw.
    virtual void remove() = 0;
    // False only when the local store cannot be read for want of permission.
    virtual bool hasFullDiskAccess() = 0;
    // Mail's accounts; none when the local store cannot be read, empty without an account map.
    virtual std::optional<std::vector<MailAccount>> mailAccounts() = 0;
    // The account an address belongs to.
    virtual AccountAssignment accountMatch(const std::string& email) = 0;
};

} // namespace corvanelle
