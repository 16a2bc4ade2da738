#pragma once

#include "CorvanelleCore/installer/AccountAssignment.h"
#include "CorvanelleCore/installer/InstalledSignature.h"

namespace corvanelle {

// The result of one install.
struct InstallOutcome {
    InstalledSignature installed; // the record that was saved
    bool wroteFile = false;       // false when the file already held the HTML
    bool addedEntry = false;      // false when the id was already listed
    AccountAssignment account = AccountAssignment::notRequested(); // the account assignment's outcome
    bool adopted = false; // the id was taken over from an entry whose file carries our marker
};

} // namespace corvanelle
