#pragma once

#include "CorvanelleCore/InstalledSignature.h"
#include "CorvanelleCore/StoreInfo.h"
#include "CorvanelleCore/StoreLocator.h"

#include <filesystem>
#include <optional>
#include <string>

namespace corvanelle {

// The one service through which the rest of the system touches Mail's signature store. It holds
// only its settings and keeps no state between calls; callers serialise calls and keep Mail
// closed while it writes.
class SignatureInstaller {
public:
    SignatureInstaller(StoreLocator locator, std::filesystem::path stateURL, std::string mailBuild);

    StoreLocator locator;           // finds and inspects the stores
    std::filesystem::path stateURL; // the installed-signature record ("installed.json")
    std::string mailBuild;          // written into the signature file's headers

    // The record at stateURL; none when it is missing, unreadable or does not decode. Never throws.
    std::optional<InstalledSignature> state() const noexcept;

    // The store to write to; its signaturesDir is always present. Throws only InstallerError:
    // fullDiskAccessMissing when the local store cannot be read and no iCloud store is usable,
    // mailNotConfigured when neither store has a signatures folder.
    StoreInfo resolveStore() const;
};

} // namespace corvanelle
