/*
 * Read-only account queries. Each one detects the local store afresh, skipping index ids, and
 * turns any failure into a neutral result instead of throwing. Account maps are always read from
 * the local store through accountsOf.
 */
#include "CorvanelleCore/installer/SignatureInstaller.h"
#include "CorvanelleCore/installer/detail/InstallerSteps.h"
#include "CorvanelleCore/util/UnicodeCase.h"

namespace corvanelle {

namespace {

// The accounts of the local store's account map; empty without a signatures folder or a
// readable map. The map is always the local store's, whichever store holds the signature.
std::vector<MailAccount> accountsOf(const StoreInfo& local) {
    // A store without an account map URL and a map that cannot be read both lead to an empty list.
    const auto map =
        local.accountsMapURL() ? installer::readAccountsMap(*local.accountsMapURL()) : std::nullopt;
    return map ? map->mailAccounts() : std::vector<MailAccount>{};
}

} // namespace

// A throwing detection counts as no access. A store that exists but whose access is not
// noPermission still counts as readable.
bool SignatureInstaller::hasFullDiskAccess() const noexcept {
    try {
        return locator.detect(StoreKind::local, StoreLocator::IndexIds::skip).access !=
               StoreAccess::noPermission;
    } catch (...) {
        return false;
    }
}

// none means the local store is not accessible. An accessible store without a readable map gives
// an empty list instead.
std::optional<std::vector<MailAccount>> SignatureInstaller::mailAccounts() const noexcept {
    try {
        const StoreInfo local = locator.detect(StoreKind::local, StoreLocator::IndexIds::skip);
        if (local.access != StoreAccess::ok)
            return std::nullopt;
        return accountsOf(local);
    } catch (...) {
        return std::nullopt;
    }
}

// Two passes over the map: first each account's email against the lowercased address, then both
// sides in normalize() form. The first account to match in map order wins, and its own email is
// returned.
AccountAssignment SignatureInstaller::accountMatch(const std::string& email) const noexcept {
    try {
        const StoreInfo local = locator.detect(StoreKind::local, StoreLocator::IndexIds::skip);
        // noAccess is kept apart from notFound, so the caller can tell a store it cannot read from
        // an address with no account.
        if (local.access != StoreAccess::ok)
            return AccountAssignment::noAccess();
        const std::vector<MailAccount> accounts = accountsOf(local);
        const std::string wanted = unicodeLowercased(email);
        for (const MailAccount& account : accounts)
            if (account.email == wanted)
                return AccountAssignment::assigned(account.email);
        const std::string normalized = AccountsMap::normalize(email);
        for (const MailAccount& account : accounts)
            if (AccountsMap::normalize(account.email) == normalized)
                return AccountAssignment::assigned(account.email);
        return AccountAssignment::notFound();
    } catch (...) {
        // A throw during matching reads as notFound, not noAccess.
        return AccountAssignment::notFound();
    }
}

} // namespace corvanelle
