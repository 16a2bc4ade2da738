#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/FolderPath.h"
#include "CorvanelleCore/files/GuardedWrite.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/files/TemporaryFiles.h"
#include "CorvanelleCore/format/AccountsMap.h"
#include "CorvanelleCore/format/SignatureFileName.h"
#include "CorvanelleCore/format/SignatureIndex.h"
#include "CorvanelleCore/testsig/SpikeConfig.h"
#include "CorvanelleCore/testsig/SpikeService.h"

#include <cstring>

namespace corvanelle {

namespace fs = std::filesystem;

namespace {

const std::string quotedName = "\"" + SpikeConfig::allowedName + "\"";

// The account-map edit that takes the id out, worked out before anything is written; none when
// the state has no map, nothing is at the map's path any more, or nothing would change. A map
// that is there but cannot be read fails, so that the state stays for a rerun that can take the
// id out (a removal that skipped it would forget an id still assigned); so does a map that reads
// but does not parse, and a locked map that needs the edit.
struct MapEdit {
    fs::path map;
    Bytes read;
    Bytes edited;
};

std::optional<MapEdit> planUnassign(const SpikeState& state, const std::string& target) {
    if (!state.accountsMapPath)
        return std::nullopt;
    MapEdit edit{*state.accountsMapPath, {}, {}};
    try {
        edit.read = FileOps::readFile(edit.map);
    } catch (const std::exception& error) {
        const std::optional<int> code = platformErrorCode(error);
        if (code && nothingAtPath(*code))
            return std::nullopt;
        const std::string reason = code ? std::strerror(*code) : error.what();
        throw SpikeError::io("Cannot take the test signature " + target + " out of " + edit.map.string() +
                             " (" + reason +
                             "). The saved state is kept: make the file readable, "
                             "then run the removal again.");
    }
    edit.edited = AccountsMap(edit.read).unassigning(target);
    if (edit.edited == edit.read)
        return std::nullopt;
    if (FileOps::isLocked(edit.map))
        throw SpikeError::foreignFileLocked(edit.map.string());
    return edit;
}

} // namespace

std::optional<std::string> SpikeService::removalTarget(const SignatureIndex& index,
                                                       const std::optional<SpikeState>& state,
                                                       const fs::path& dir) {
    const std::vector<SignatureEntry> entries = index.entries();
    if (state) {
        if (const auto position = index.indexOfUniqueId(state->uniqueId)) {
            if (entries[*position].name != SpikeConfig::allowedName)
                throw SpikeError::notOurs("entry " + state->uniqueId + " is no longer named " + quotedName);
            return state->uniqueId;
        }
        // Gone from the index, but its marked file may still be there.
        if (hasTestMarker(state->fileURL()))
            return state->uniqueId;
    }
    // Found by name and marker; the last marked entry of our name wins.
    std::optional<std::string> target;
    for (const SignatureEntry& entry : entries) {
        if (entry.name != SpikeConfig::allowedName)
            continue;
        const auto fileName = signatureFileName(entry.uniqueId);
        if (!fileName || !hasTestMarker(dir / *fileName))
            throw SpikeError::notOurs(entry.uniqueId + " has our name but not our marker");
        target = entry.uniqueId;
    }
    // Entry and file already gone: a removal cut short is finished from the state alone.
    if (!target && state && !FileOps::existsQuietly(state->fileURL()))
        target = state->uniqueId;
    return target;
}

void SpikeService::finishCutRemoval(const SpikeState& prior) const {
    if (!prior.accountsMapPath)
        return;
    const fs::path mapURL = *prior.accountsMapPath;
    // Also when the edit is done: the earlier run may have stopped before unlinking its temporary.
    TemporaryFiles::removeStaleBeside({mapURL}, {});
    std::optional<Bytes> map;
    Bytes edited;
    try {
        if (FileOps::existsQuietly(prior.fileURL()))
            return;
        const std::optional<Bytes> index = readIfPresent(prior.indexURL());
        if (index && SignatureIndex(*index).indexOfUniqueId(prior.uniqueId))
            return;
        map = readIfPresent(mapURL);
        if (!map)
            return;
        edited = AccountsMap(*map).unassigning(prior.uniqueId);
    } catch (...) {
        return; // what cannot be read is not provably gone, nor a map we could edit
    }
    if (edited == *map)
        return;
    if (FileOps::isLocked(mapURL))
        throw SpikeError::foreignFileLocked(mapURL.string());
    writeIfUnchanged(mapURL, map, edited);
}

SpikeService::RemoveResult SpikeService::removeTest(bool allowMailRunning) const {
    if (mailRunning && !allowMailRunning)
        throw SpikeError::mailRunning();
    const OperationLock lock(operationLock);
    return removeHoldingLock(SpikeState::load(stateURL));
}

SpikeService::RemoveResult SpikeService::removeHoldingLock(const std::optional<SpikeState>& state) const {
    // A store that went away (iCloud turned off) holds nothing of ours any more: what is left is
    // the assignment in the local account map and the state itself.
    if (state && folderGone(state->signaturesDir)) {
        RemoveResult result;
        result.uniqueId = state->uniqueId;
        result.folderGone = true;
        // Whether or not the edit is still to do: a rerun after one cut short between the map's
        // replacement and the unlink of its temporary file has nothing left to write.
        if (state->accountsMapPath)
            TemporaryFiles::removeStaleBeside({*state->accountsMapPath}, {});
        if (const auto edit = planUnassign(*state, state->uniqueId)) {
            writeIfUnchanged(edit->map, edit->read, edit->edited);
            result.accountsUnassigned = true;
        }
        FileOps::removeQuietly(stateURL);
        return result;
    }
    std::optional<StoreInfo> store;
    if (!state)
        store = resolve(StoreChoice::automatic);
    const fs::path dir = state ? fs::path(state->signaturesDir) : *store->signaturesDir;
    const fs::path indexURL = dir / "AllSignatures.plist";
    const Bytes indexBytes = FileOps::readFile(indexURL);
    const SignatureIndex index(indexBytes);

    const auto target = removalTarget(index, state, dir);
    if (!target)
        throw SpikeError::noState("no " + quotedName + " signature found in " + dir.string());
    // Every target was checked to name a file inside the folder.
    const std::string fileName = *signatureFileName(*target);
    const fs::path fileURL = dir / fileName;

    // Everything that can refuse, before the first change.
    if (FileOps::existsQuietly(indexURL) && FileOps::isLocked(indexURL))
        throw SpikeError::foreignFileLocked(indexURL.string());
    const bool listed = index.indexOfUniqueId(*target).has_value();
    const std::optional<Bytes> newIndexBytes =
        listed ? std::optional<Bytes>(index.removing(*target)) : std::nullopt;
    const std::optional<MapEdit> mapEdit = state ? planUnassign(*state, *target) : std::nullopt;

    TemporaryFiles::removeStale(dir, {fileName, "AllSignatures.plist", "AccountsMap.plist"});
    // The account map is the local store's, also for a signature in iCloud.
    if (state && state->accountsMapPath)
        TemporaryFiles::removeStaleBeside({*state->accountsMapPath}, {dir});
    const std::set<std::string> excluded = excludedNames(fileName, state && state->accountKey);
    const auto othersBefore = FileOps::snapshot(dir, excluded);
    const std::string digestBefore = entriesDigest(index, *target);

    // A signature found by name and marker gets a state first, so that a removal cut short
    // knows what it was taking out.
    if (!state) {
        SpikeState found;
        found.uniqueId = *target;
        found.name = SpikeConfig::allowedName;
        found.store = store->kind;
        found.signaturesDir = dir.string();
        const std::optional<Bytes> fileBytes = readIfPresent(fileURL);
        found.fileSHA256 = fileBytes ? FileOps::sha256(*fileBytes) : std::string();
        found.installedAt = clock();
        found.othersFiles = othersBefore;
        found.othersEntriesDigest = digestBefore;
        found.othersEntriesCount = static_cast<std::int64_t>(index.entries().size()) - (listed ? 1 : 0);
        saveState(found);
    }

    RemoveResult result;
    result.uniqueId = *target;

    // Our file's lock goes first: a lock we may not clear stops the removal before any other change.
    const bool fileThere = FileOps::existsQuietly(fileURL);
    if (fileThere && FileOps::isLocked(fileURL))
        FileOps::setLocked(fileURL, false);

    result.indexEntryRemoved = listed;
    if (newIndexBytes)
        writeIfUnchanged(indexURL, indexBytes, *newIndexBytes);

    if (fileThere) {
        FileOps::coordinatedDelete(fileURL);
        result.fileRemoved = true;
    }

    if (mapEdit) {
        writeIfUnchanged(mapEdit->map, mapEdit->read, mapEdit->edited);
        result.accountsUnassigned = true;
    }

    if (FileOps::snapshot(dir, excluded) != othersBefore)
        throw SpikeError::verificationFailed("other files changed during remove");
    const SignatureIndex after(FileOps::readFile(indexURL));
    if (entriesDigest(after, *target) != digestBefore || after.indexOfUniqueId(*target))
        throw SpikeError::verificationFailed("AllSignatures.plist not as expected after remove");

    FileOps::removeQuietly(stateURL);
    return result;
}

} // namespace corvanelle
