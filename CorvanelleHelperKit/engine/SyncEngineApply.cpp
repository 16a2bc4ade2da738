/*
 * Checks Mail's installed signature against the signature fetched into the state and picks one
 * action: leave it, update it, assign it to an account, repair it or install it fresh. write()
 * does the installing, except while Mail runs, and failWith() turns any installer exception into a
 * report code and a status. Every path sets status_, and may add codes to `errors`. The returned
 * Outcome's record is the one report() will describe.
 */
#include "CorvanelleCore/installer/InstallerError.h"
#include "CorvanelleHelperKit/engine/SyncEngine.h"

#include <algorithm>

namespace corvanelle {

namespace {

// Both codes go into `errors` for the report; neither changes the status by itself.
constexpr std::string_view accountNotFoundCode = "ACCOUNT_NOT_FOUND";
constexpr std::string_view iCloudOverwriteCode = "ICLOUD_OVERWRITE";

bool contains(const std::vector<SignatureDamage>& damage, SignatureDamage kind) {
    return std::find(damage.begin(), damage.end(), kind) != damage.end();
}

} // namespace

SyncEngine::Outcome SyncEngine::apply(bool userRequested, std::vector<std::string>& errors) {
    std::optional<SignatureHealth> health;
    // If the installer cannot read Mail's store, apply stops with an empty Outcome; failWith has
    // already set the status.
    try {
        health = installer_->health();
    } catch (...) {
        failWith(std::current_exception(), errors);
        return {};
    }

    // No signature is held (none fetched yet, or the server withdrew it). The status is
    // notPublished and nothing is removed from Mail, but a healthy installed record is still
    // passed on for the report.
    if (!state_.signature) {
        status_ = HelperStatus::notPublished();
        if (health->kind() == SignatureHealth::Kind::healthy)
            return {health->installed(), false, false};
        return {};
    }
    const SignaturePayload& signature = *state_.signature;
    const std::optional<std::string> email = accountEmail();

    switch (health->kind()) {
    case SignatureHealth::Kind::healthy: {
        const InstalledSignature& installed = *health->installed();
        // A checksum that differs means the published signature changed since it was installed, so
        // it is rewritten whatever its account state.
        if (installed.checksum != signature.checksum)
            return write(PendingWrite::update, installed, errors);
        // A record without account keys is unassigned. With an address known, the installer is
        // asked for a match: assigned triggers an assign write, and notFound adds
        // ACCOUNT_NOT_FOUND but still ends upToDate. With no address, it simply stays unassigned.
        if (!installed.accountKeys || installed.accountKeys->empty()) {
            if (email) {
                accountAssignment_ = installer_->accountMatch(*email);
                if (accountAssignment_->kind() == AccountAssignment::Kind::assigned)
                    return write(PendingWrite::assign, installed, errors);
                if (accountAssignment_->kind() == AccountAssignment::Kind::notFound)
                    errors.emplace_back(accountNotFoundCode);
            }
        } else if (!accountAssignment_ && email) {
            // Only for display: the record already names the account keys.
            accountAssignment_ = installer_->accountMatch(*email);
        }
        status_ = HelperStatus::upToDate();
        return {installed, false, false};
    }
    case SignatureHealth::Kind::damaged: {
        const std::vector<SignatureDamage>& damage = health->damage();
        // Only an unassigned signature is still what the report may call installed.
        const std::optional<InstalledSignature> existing =
            damage == std::vector{SignatureDamage::unassigned} ? health->installed() : std::nullopt;
        // A changed store takes priority over the repair rules: a fresh install runs even when
        // autoRepair is off and the user did not ask.
        if (contains(damage, SignatureDamage::storeChanged))
            return write(PendingWrite::install, existing, errors);
        // The iCloud code is added before the repair decision, so it is reported even when no
        // repair follows.
        if (health->installed()->store == StoreKind::icloud)
            errors.emplace_back(iCloudOverwriteCode);
        if (signature.autoRepair || userRequested)
            return write(PendingWrite::repair, existing, errors);
        status_ = HelperStatus::damaged();
        return {existing, false, false};
    }
    // Falls out of the switch to a fresh install that has no existing record.
    case SignatureHealth::Kind::notInstalled:
        break;
    }
    return write(PendingWrite::install, std::nullopt, errors);
}

SyncEngine::Outcome SyncEngine::write(PendingWrite kind, const std::optional<InstalledSignature>& existing,
                                      std::vector<std::string>& errors) {
    // While Mail runs nothing is written. The status names the pending write kind, and `existing`
    // is returned so the report still describes the old record.
    if (isMailRunning_()) {
        status_ = HelperStatus::waitingForMail(kind);
        return {existing, false, false};
    }
    const SignaturePayload& signature = *state_.signature;
    // The address comes from accountEmail(): the chosen account, else the person's own, or none.
    const InstallRequest request{signature.html, std::string(signatureName), signature.checksum,
                                 signature.version, accountEmail()};
    try {
        const InstallOutcome outcome = installer_->install(request);
        // The installer's account result replaces whatever assignment was shown before.
        accountAssignment_ = outcome.account;
        if (outcome.account.kind() == AccountAssignment::Kind::notFound)
            errors.emplace_back(accountNotFoundCode);
        if (kind == PendingWrite::repair)
            state_.lastRepairAt = now_();
        status_ = HelperStatus::upToDate();
        // repaired is true only for a repair; wrote is true for every write that succeeded.
        return {outcome.installed, kind == PendingWrite::repair, true};
    } catch (...) {
        failWith(std::current_exception(), errors);
        return {existing, false, false};
    }
}

void SyncEngine::failWith(std::exception_ptr error, std::vector<std::string>& errors) {
    try {
        // Rethrowing is how the stored exception's type is tested.
        std::rethrow_exception(error);
    } catch (const InstallerError& installerError) {
        errors.emplace_back(installerError.reportCode());
        // locked and writeFailed give a failed status carrying the error's own report code. The
        // other two kinds have dedicated statuses.
        switch (installerError.kind()) {
        case InstallerError::Kind::locked:
        case InstallerError::Kind::writeFailed:
            status_ = HelperStatus::failed(std::string(installerError.reportCode()));
            return;
        case InstallerError::Kind::fullDiskAccessMissing:
            status_ = HelperStatus::needsFullDiskAccess();
            return;
        case InstallerError::Kind::mailNotConfigured:
            status_ = HelperStatus::mailNotConfigured();
            return;
        }
    } catch (...) {
    }
    // Anything that is not the installer's own error counts as a failed write.
    const InstallerError unknown = InstallerError::writeFailed({});
    errors.emplace_back(unknown.reportCode());
    status_ = HelperStatus::failed(std::string(unknown.reportCode()));
}

} // namespace corvanelle
