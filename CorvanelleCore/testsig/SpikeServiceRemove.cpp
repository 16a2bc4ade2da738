#include "CorvanelleCore/files/GuardedWrite.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/format/AccountsMap.h"
#include "CorvanelleCore/format/SignatureFileName.h"
#include "CorvanelleCore/format/SignatureIndex.h"
#include "CorvanelleCore/testsig/SpikeConfig.h"
#include "CorvanelleCore/testsig/SpikeService.h"

namespace corvanelle {

namespace fs = std::filesystem;

namespace {

const std::string quotedName = "\"" + SpikeConfig::allowedName + "\"";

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
    return target;
}

SpikeService::RemoveResult SpikeService::removeTest(bool allowMailRunning) const {
    if (mailRunning && !allowMailRunning)
        throw SpikeError::mailRunning();

    const std::optional<SpikeState> state = SpikeState::load(stateURL);
    const fs::path dir =
        state ? fs::path(state->signaturesDir) : *resolve(StoreChoice::automatic).signaturesDir;
    const fs::path indexURL = dir / "AllSignatures.plist";
    const Bytes indexBytes = FileOps::readFile(indexURL);
    const SignatureIndex index(indexBytes);

    const auto target = removalTarget(index, state, dir);
    if (!target)
        throw SpikeError::noState("no " + quotedName + " signature found in " + dir.string());
    // Every target was checked to name a file inside the folder.
    const std::string fileName = *signatureFileName(*target);
    const fs::path fileURL = dir / fileName;

    if (FileOps::existsQuietly(indexURL) && FileOps::isLocked(indexURL))
        throw SpikeError::foreignFileLocked(indexURL.string());

    const std::set<std::string> excluded = excludedNames(fileName, state && state->accountKey);
    const auto othersBefore = FileOps::snapshot(dir, excluded);
    const std::string digestBefore = entriesDigest(index, *target);

    RemoveResult result;
    result.uniqueId = *target;

    result.indexEntryRemoved = index.indexOfUniqueId(*target).has_value();
    if (result.indexEntryRemoved)
        writeIfUnchanged(indexURL, indexBytes, index.removing(*target));

    if (FileOps::existsQuietly(fileURL)) {
        if (FileOps::isLocked(fileURL))
            FileOps::setLocked(fileURL, false);
        FileOps::coordinatedDelete(fileURL);
        result.fileRemoved = true;
    }

    if (state && state->accountsMapPath) {
        std::optional<Bytes> mapBytes;
        try {
            mapBytes = FileOps::readFile(*state->accountsMapPath);
        } catch (const std::exception&) {
            // A map we cannot read is left alone; the signature itself is gone.
        }
        if (mapBytes) {
            const Bytes edited = AccountsMap(*mapBytes).unassigning(*target);
            if (edited != *mapBytes) {
                writeIfUnchanged(*state->accountsMapPath, mapBytes, edited);
                result.accountsUnassigned = true;
            }
        }
    }

    if (FileOps::snapshot(dir, excluded) != othersBefore)
        throw SpikeError::verificationFailed("other files changed during remove");
    const SignatureIndex after(FileOps::readFile(indexURL));
    if (entriesDigest(after, *target) != digestBefore || after.indexOfUniqueId(*target))
        throw SpikeError::verificationFailed("AllSignatures.plist not as expected after remove");

    if (state)
        FileOps::removeQuietly(stateURL);
    return result;
}

} // namespace corvanelle
