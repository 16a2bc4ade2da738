#pragma once

#include "CorvanelleCore/format/MailAccount.h"
#include "CorvanelleCore/installer/AccountAssignment.h"
#include "CorvanelleCore/installer/InstalledSignature.h"
#include "CorvanelleHelperKit/engine/HelperState.h"
#include "CorvanelleHelperKit/engine/HelperStatus.h"
#include "CorvanelleHelperKit/wire/ServerTime.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace corvanelle {

// What the GUI may know of the engine and the installer after an operation: a copy taken on
// the worker thread, never changed afterwards.
struct EngineSnapshot {
    HelperStatus status = HelperStatus::notConnected();
    std::optional<TimePoint> lastCheckAt;
    HelperState state;
    std::optional<AccountAssignment> accountAssignment;
    // Mail's accounts, listed only while the signature's account was not found.
    std::optional<std::vector<MailAccount>> mailAccounts;
    // The installer's record of the installed signature.
    std::optional<InstalledSignature> installed;
    // The signatures folder of the store a write would go to; none when no store resolves.
    std::optional<std::filesystem::path> storeSignaturesDir;
};

} // namespace corvanelle
