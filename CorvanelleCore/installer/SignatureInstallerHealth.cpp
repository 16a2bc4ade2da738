#include "CorvanelleCore/files/DirectoryListing.h"
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/FolderPath.h"
#include "CorvanelleCore/files/GuardedWrite.h"
#include "CorvanelleCore/installer/InstallerError.h"
#include "CorvanelleCore/installer/InstallerRecordFile.h"
#include "CorvanelleCore/installer/SignatureInstaller.h"
#include "CorvanelleCore/installer/detail/InstallerSteps.h"

#include <algorithm>

namespace corvanelle {

namespace {

// Each check only reads, and a check that cannot read what it needs reports its damage or
// nothing; only a folder we may not list is an error (see health()).

bool storeChanged(const SignatureInstaller& installer, const InstalledSignature& record) {
    try {
        const StoreInfo store = installer.resolveStore();
        return store.signaturesDir && !sameFolder(*store.signaturesDir, record.signaturesDir);
    } catch (...) {
        return false; // no store in use to compare with
    }
}

std::optional<SignatureDamage> fileDamage(const InstalledSignature& record) {
    try {
        const std::optional<Bytes> bytes = readIfPresent(record.fileURL());
        if (!bytes)
            return SignatureDamage::fileMissing;
        if (FileOps::sha256(*bytes) != record.fileSHA256)
            return SignatureDamage::fileChanged;
        return std::nullopt;
    } catch (...) {
        return SignatureDamage::fileChanged;
    }
}

bool listed(const InstalledSignature& record) {
    try {
        return SignatureIndex(FileOps::readFile(record.indexURL()))
            .indexOfUniqueId(record.uniqueId)
            .has_value();
    } catch (...) {
        return false;
    }
}

bool unassigned(const InstalledSignature& record) {
    if (!record.accountKeys || record.accountKeys->empty() || !record.accountsMapPath)
        return false;
    const std::optional<AccountsMap> map = installer::readAccountsMap(*record.accountsMapPath);
    if (!map)
        return false;
    return std::none_of(record.accountKeys->begin(), record.accountKeys->end(), [&](const std::string& key) {
        const auto ids = map->signaturesForAccount(key);
        return std::find(ids.begin(), ids.end(), record.uniqueId) != ids.end();
    });
}

// An old signature still to be removed from another store is a move not yet finished. One in
// the installed signature's own folder is not: an old signature of ours there that another
// writer kept us from taking out yet, or the recorded signature itself, whose removal stopped
// before its first change (the checks below tell how far it got). The next run takes them out.
bool oldSignaturePending(const InstalledSignature& record, const InstallerRecordFile& recorded) {
    return std::any_of(recorded.pendingRemovals.begin(), recorded.pendingRemovals.end(),
                       [&](const PendingSignature& removal) {
                           return !sameFolder(removal.signaturesDir, record.signaturesDir);
                       });
}

} // namespace

SignatureHealth SignatureInstaller::health() const {
    const std::optional<InstalledSignature> record = state();
    if (!record)
        return SignatureHealth::notInstalled();
    try {
        checkListable(record->signaturesDir);
    } catch (const std::exception& error) {
        if (StoreLocator::access(error) == StoreAccess::noPermission)
            throw InstallerError::fullDiskAccessMissing();
        return SignatureHealth::damaged(*record, {SignatureDamage::fileMissing, SignatureDamage::notListed});
    }

    std::vector<SignatureDamage> damage;
    if (oldSignaturePending(*record, InstallerRecordFile::read(stateURL)) || storeChanged(*this, *record))
        damage.push_back(SignatureDamage::storeChanged);
    if (const auto fileProblem = fileDamage(*record))
        damage.push_back(*fileProblem);
    if (!listed(*record))
        damage.push_back(SignatureDamage::notListed);
    if (unassigned(*record))
        damage.push_back(SignatureDamage::unassigned);
    if (damage.empty())
        return SignatureHealth::healthy(*record);
    return SignatureHealth::damaged(*record, std::move(damage));
}

} // namespace corvanelle
