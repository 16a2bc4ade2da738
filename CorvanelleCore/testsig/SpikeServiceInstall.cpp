#include "CorvanelleCore/files/FolderPath.h"
#include "CorvanelleCore/files/GuardedWrite.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/files/TemporaryFiles.h"
#include "CorvanelleCore/format/AccountsMap.h"
#include "CorvanelleCore/format/MailSignatureFile.h"
#include "CorvanelleCore/format/SignatureFileName.h"
#include "CorvanelleCore/format/SignatureIndex.h"
#include "CorvanelleCore/testsig/SpikeConfig.h"
#include "CorvanelleCore/testsig/SpikeService.h"

#include <algorithm>

namespace corvanelle {

namespace fs = std::filesystem;

namespace {

// An account-map edit worked out before anything is written.
struct PendingAssignment {
    fs::path mapURL;
    Bytes read;     // the map as it was read
    Bytes newBytes; // with the signature assigned
    std::string accountKey;
};

[[noreturn]] void refuseSameName(const SignatureEntry& entry) {
    throw SpikeError::notOurs("an entry named \"" + entry.name + "\" (" + entry.uniqueId +
                              ") exists without our marker");
}

// The account map is always the local store's, also for a signature in iCloud.
PendingAssignment prepareAssignment(const SpikeService& service, const std::string& uniqueId,
                                    const std::string& account) {
    const StoreInfo local = service.locator.detect(StoreKind::local);
    if (local.access == StoreAccess::noPermission)
        throw SpikeError::fullDiskAccessMissing(local.root.string(), service.fdaHost);
    const auto mapURL = local.accountsMapURL();
    if (!mapURL || !FileOps::existsQuietly(*mapURL))
        throw SpikeError::accountNotFound("no AccountsMap.plist in the local store");
    if (FileOps::isLocked(*mapURL))
        throw SpikeError::foreignFileLocked(mapURL->string());
    Bytes read = FileOps::readFile(*mapURL);
    AccountsMap::Assignment assignment = AccountsMap(read).assigningToAccountMatching(uniqueId, account);
    return {*mapURL, std::move(read), std::move(assignment.data), std::move(assignment.accountKey)};
}

// Whether the file carries the test marker; one that cannot be read or parsed is not ours.
bool leftByUs(const fs::path& file) {
    try {
        const auto bytes = readIfPresent(file);
        return bytes &&
               MailSignatureFile::parse(*bytes).html.find(MailSignatureFile::marker) != std::string::npos;
    } catch (...) {
        return false;
    }
}

} // namespace

InstallResult SpikeService::install(const InstallOptions& options) const {
    const OperationLock lock(operationLock);
    if (options.name != SpikeConfig::allowedName)
        throw SpikeError::nameNotAllowed(options.name);
    const StoreInfo store = resolve(options.store);
    const fs::path dir = *store.signaturesDir;
    if (mailRunning && !options.allowMailRunning)
        throw SpikeError::mailRunning();

    // The index as it is now; a store without one starts from the empty template.
    const fs::path indexURL = dir / "AllSignatures.plist";
    const bool indexExisted = FileOps::existsQuietly(indexURL);
    if (indexExisted && FileOps::isLocked(indexURL))
        throw SpikeError::foreignFileLocked(indexURL.string());
    const Bytes oldIndexBytes = indexExisted ? FileOps::readFile(indexURL) : SignatureIndex::emptyXML();
    const SignatureIndex index(oldIndexBytes);
    const std::vector<SignatureEntry> entries = index.entries();

    // Our earlier signature in this folder, if the index still lists it or its marked file is
    // still there (an install cut short between file and index).
    std::optional<SpikeState> prior = SpikeState::load(stateURL);
    if (prior && !sameFolder(prior->signaturesDir, dir)) {
        // The state keeps one signature: ours in the other store, whole or cut short, goes
        // before one is written here, or it would stay there unknown for ever.
        removeHoldingLock(prior);
        prior.reset();
    }
    if (prior)
        finishCutRemoval(*prior);
    std::optional<std::string> candidate;
    if (prior && sameFolder(prior->signaturesDir, dir) &&
        (index.indexOfUniqueId(prior->uniqueId) || leftByUs(prior->fileURL())))
        candidate = prior->uniqueId;

    // An entry of our name is reused only when it is provably ours; anything else is refused.
    for (const SignatureEntry& entry : entries) {
        if (entry.name != SpikeConfig::allowedName)
            continue;
        if (candidate) {
            if (entry.uniqueId != *candidate)
                refuseSameName(entry);
            continue;
        }
        const auto fileName = signatureFileName(entry.uniqueId);
        if (!fileName || !hasTestMarker(dir / *fileName))
            refuseSameName(entry);
        candidate = entry.uniqueId;
    }

    const std::string uniqueId = candidate ? *candidate : uuids();
    const auto fileName = signatureFileName(uniqueId);
    if (!fileName)
        throw SpikeError::io("unique id \"" + uniqueId + "\" cannot name a signature file");
    const fs::path fileURL = dir / *fileName;

    std::optional<PendingAssignment> assignment;
    if (options.account)
        assignment = prepareAssignment(*this, uniqueId, *options.account);
    // A previous assignment belongs to the id it was made for: it stays ours only while we
    // install that same signature again.
    std::optional<std::string> accountKey;
    std::optional<std::string> accountsMapPath;
    if (assignment) {
        accountKey = assignment->accountKey;
        accountsMapPath = assignment->mapURL.string();
    } else if (prior && prior->uniqueId == uniqueId && sameFolder(prior->signaturesDir, dir)) {
        accountKey = prior->accountKey;
        accountsMapPath = prior->accountsMapPath;
    }

    // Every byte to write is worked out before the first write: an index we cannot write back
    // correctly stops the install with nothing written.
    const bool listed = index.indexOfUniqueId(uniqueId).has_value();
    const Bytes newIndexBytes =
        listed ? oldIndexBytes : index.appending(SignatureEntry{uniqueId, SpikeConfig::allowedName, true});
    // Always written: the fresh Message-Id makes the bytes new even for the same HTML.
    const Bytes fileBytes =
        MailSignatureFile::make(options.html, uuids(), mailBuild, MailSignatureFile::marker).encoded();

    std::set<std::string> ourNames{*fileName, "AllSignatures.plist", "AccountsMap.plist"};
    if (prior && sameFolder(prior->signaturesDir, dir))
        ourNames.insert(prior->fileURL().filename().string()); // an earlier install cut short
    TemporaryFiles::removeStale(dir, ourNames);
    if (assignment)
        TemporaryFiles::removeStale(assignment->mapURL.parent_path(), {"AccountsMap.plist"});
    const std::set<std::string> excluded = excludedNames(*fileName, accountKey.has_value());
    const auto othersBefore = FileOps::snapshot(dir, excluded);
    const std::string digestBefore = entriesDigest(index, uniqueId);

    SpikeState state;
    state.uniqueId = uniqueId;
    state.name = SpikeConfig::allowedName;
    state.store = store.kind;
    state.signaturesDir = dir.string();
    state.fileSHA256 = FileOps::sha256(fileBytes);
    state.installedAt = clock();
    state.locked = options.lock;
    state.accountKey = accountKey;
    state.accountsMapPath = accountsMapPath;
    state.othersFiles = othersBefore;
    state.othersEntriesDigest = digestBefore;
    state.othersEntriesCount =
        std::count_if(entries.begin(), entries.end(),
                      [&](const SignatureEntry& entry) { return entry.uniqueId != uniqueId; });
    // Written ahead: a state that cannot be saved stops the install before Mail's store is
    // touched, and an install cut short leaves the state from which the next run goes on.
    saveState(state);

    FileOps::withUnlocked(fileURL, false, [&] { FileOps::atomicWrite(fileBytes, fileURL, 0600); });
    if (!listed)
        writeIfUnchanged(indexURL, indexExisted ? std::optional<Bytes>(oldIndexBytes) : std::nullopt,
                         newIndexBytes);

    if (assignment && readIfPresent(assignment->mapURL) != assignment->newBytes)
        writeIfUnchanged(assignment->mapURL, assignment->read, assignment->newBytes);

    std::optional<std::int64_t> lockAttempts;
    if (options.lock) {
        const auto attempt = FileOps::lockAfterSync(fileURL, 60.0, 3, lockSettleSeconds, lockEnvironment);
        if (!attempt)
            throw SpikeError::verificationFailed("lock on our file did not hold (iCloud cleared it)");
        lockAttempts = *attempt;
    }

    if (FileOps::snapshot(dir, excluded) != othersBefore)
        throw SpikeError::verificationFailed("other files changed during install");
    if (entriesDigest(SignatureIndex(FileOps::readFile(indexURL)), uniqueId) != digestBefore)
        throw SpikeError::verificationFailed("other AllSignatures.plist entries changed during install");

    state.installedAt = clock();
    saveState(state);

    InstallResult result;
    result.state = std::move(state);
    result.reinstalled = listed;
    result.indexBytesBefore = static_cast<std::int64_t>(oldIndexBytes.size());
    result.indexBytesAfter = static_cast<std::int64_t>(newIndexBytes.size());
    result.indexSplicedByteExact = !listed && indexExisted && isByteExactSplice(oldIndexBytes, newIndexBytes);
    result.lockAttempts = lockAttempts;
    return result;
}

} // namespace corvanelle
