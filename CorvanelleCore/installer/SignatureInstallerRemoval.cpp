#include "CorvanelleCore/files/DirectoryListing.h"
#include "CorvanelleCore/files/FileChanges.h"
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/FolderPath.h"
#include "CorvanelleCore/files/GuardedWrite.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/StoreFileEdit.h"
#include "CorvanelleCore/files/TemporaryFiles.h"
#include "CorvanelleCore/format/SignatureFileName.h"
#include "CorvanelleCore/installer/InstallerError.h"
#include "CorvanelleCore/installer/SignatureInstaller.h"
#include "CorvanelleCore/installer/detail/InstallerSteps.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>

namespace corvanelle {

namespace installer {

namespace {

namespace fs = std::filesystem;

// The account-map edit that takes our id out, worked out before anything is written; none when
// there is nothing to change or no map to read. A locked map that needs the edit is refused.
struct MapEdit {
    fs::path map;
    Bytes read;
};

std::optional<MapEdit> planUnassign(const InstalledSignature& signature) {
    if (!signature.accountsMapPath)
        return std::nullopt;
    const fs::path map = *signature.accountsMapPath;
    Bytes read;
    try {
        read = FileOps::readFile(map);
        if (AccountsMap(read).unassigning(signature.uniqueId) == read)
            return std::nullopt;
    } catch (...) {
        return std::nullopt; // a map that cannot be read or parsed is left alone
    }
    if (FileOps::isLocked(map))
        throw InstallerError::locked(map.string());
    return MapEdit{map, std::move(read)};
}

void unassign(const InstalledSignature& signature, const MapEdit& edit) {
    editStoreFile(edit.map, edit.read, [&](const std::optional<Bytes>& current) -> std::optional<Bytes> {
        if (!current)
            return std::nullopt; // deleted meanwhile: nothing of ours left in it
        const Bytes edited = AccountsMap(*current).unassigning(signature.uniqueId);
        if (edited == *current)
            return std::nullopt;
        return edited;
    });
}

void removeIndexEntry(const fs::path& index, const std::optional<Bytes>& read, const std::string& uniqueId) {
    const IndexEdit done =
        editIndex(index, read, uniqueId, [&](const SignatureIndex& current) -> std::optional<Bytes> {
            if (!current.indexOfUniqueId(uniqueId))
                return std::nullopt;
            return current.removing(uniqueId);
        });
    proveIndex(index, uniqueId, done.otherEntriesDigest, false,
               "AllSignatures.plist not as expected after remove");
}

std::optional<std::int64_t> modificationTime(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return std::nullopt;
    return std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// Puts a modification time back; a failure only leaves the newer time.
void restoreModificationTime(const fs::path& file, std::int64_t nanoseconds) {
    if (modificationTime(file) == nanoseconds)
        return;
    FileChanges::announce(FileChanges::Step::setTime, file);
    const timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)}};
    if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) {
        // the old store then merely looks newer until its next change
    }
}

} // namespace

void removeSignature(const InstalledSignature& signature, const fs::path& dir) {
    const std::optional<std::string> fileName = signatureFileName(signature.uniqueId);
    if (!fileName)
        return; // names no file of ours
    std::vector<fs::path> maps;
    if (signature.accountsMapPath)
        maps.emplace_back(*signature.accountsMapPath);
    if (folderGone(dir)) {
        TemporaryFiles::removeStaleBeside(maps, {});
        if (const auto edit = planUnassign(signature))
            unassign(signature, *edit);
        return;
    }
    listEntryNames(dir); // a folder we may not list is an error, never "nothing there"
    const fs::path file = dir / *fileName;
    const std::optional<Bytes> fileBytes = readIfPresent(file);
    if (fileBytes && !carriesProductMarker(*fileBytes))
        return;

    // Everything that can refuse, before the first change.
    const fs::path index = dir / indexFileName;
    const std::optional<Bytes> indexRead = readIndexForEdit(index);
    if (indexRead && indexOf(indexRead).indexOfUniqueId(signature.uniqueId))
        indexOf(indexRead).removing(signature.uniqueId); // an index we cannot write back stops here
    const std::optional<MapEdit> mapEdit = planUnassign(signature);
    removeStaleTemporaries(dir, signature.uniqueId);
    TemporaryFiles::removeStaleBeside(maps, {dir});
    const std::set<std::string> excluded = snapshotExclusions(signature.uniqueId);
    const auto before = FileOps::snapshot(dir, excluded);
    if (fileBytes)
        unlockOrRefuse(file);

    if (indexRead)
        removeIndexEntry(index, indexRead, signature.uniqueId);
    if (fileBytes)
        FileOps::coordinatedDelete(file);
    if (mapEdit)
        unassign(signature, *mapEdit);
    if (FileOps::snapshot(dir, excluded) != before)
        throw InstallerError::writeFailed("other signature files changed during remove");
}

PendingSignature pendingRemovalOf(const InstalledSignature& previous) {
    PendingSignature removal = PendingSignature::of(previous);
    removal.indexModified = modificationTime(previous.indexURL());
    return removal;
}

void finishPendingRemoval(const PendingSignature& removal) {
    const InstalledSignature signature = removal.asRecord();
    try {
        removeSignature(signature, removal.signaturesDir);
    } catch (...) {
        if (removal.indexModified)
            restoreModificationTime(signature.indexURL(), *removal.indexModified);
        throw;
    }
    if (removal.indexModified)
        restoreModificationTime(signature.indexURL(), *removal.indexModified);
}

std::vector<PendingSignature> finishPendingRemovals(const std::vector<PendingSignature>& pending,
                                                    std::exception_ptr* firstFailure) {
    std::vector<PendingSignature> left;
    for (const PendingSignature& removal : pending) {
        try {
            finishPendingRemoval(removal);
            if (removal.shownToOthers) {
                // Whatever of it another program writes back meanwhile, the next run takes out.
                PendingSignature again = removal;
                again.shownToOthers = false;
                left.push_back(std::move(again));
            }
        } catch (...) {
            left.push_back(removal); // tried again by the next run
            if (firstFailure && !*firstFailure)
                *firstFailure = std::current_exception();
        }
    }
    return left;
}

} // namespace installer

void SignatureInstaller::remove() const {
    const OperationLock lock = lockOperation();
    installer::removeStaleRecordTemporaries(stateURL); // a save of it cut short
    const InstallerRecordFile recorded = InstallerRecordFile::read(stateURL);
    if (recorded.empty())
        return;
    try {
        // What goes is recorded before the first change: should the removal stop halfway (a crash,
        // Mail rewriting the account map meanwhile), the next install or removal finishes it,
        // unassigning our id, instead of taking the signature for lost and leaving its id assigned.
        std::vector<PendingSignature> removals = recorded.pendingRemovals;
        const auto add = [&](const PendingSignature& removal) {
            if (std::find(removals.begin(), removals.end(), removal) == removals.end())
                removals.push_back(removal);
        };
        // An install cut short: what it created goes too.
        if (recorded.pendingInstall)
            add(*recorded.pendingInstall);
        if (recorded.record)
            add(PendingSignature::of(*recorded.record));
        if (removals != recorded.pendingRemovals || recorded.pendingInstall)
            installer::saveRecordFile({recorded.record, std::nullopt, removals}, stateURL);
        std::exception_ptr failure;
        const std::vector<PendingSignature> left = installer::finishPendingRemovals(removals, &failure);
        if (failure) {
            // The record stays until everything of ours is out; the next run tries again.
            if (left != removals)
                installer::saveRecordFile({recorded.record, std::nullopt, left}, stateURL);
            std::rethrow_exception(failure);
        }
        if (!left.empty()) {
            // Gone, but the next run looks once more for what another program may write back.
            installer::saveRecordFile({std::nullopt, std::nullopt, left}, stateURL);
            return;
        }
    } catch (...) {
        throw InstallerError::classifying(std::current_exception());
    }
    FileOps::removeQuietly(stateURL);
}

} // namespace corvanelle
