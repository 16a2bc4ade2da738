#pragma once

// Steps that SignatureInstaller's install, health and removal share. Internal to the installer.

#include "CorvanelleCore/format/AccountsMap.h"
#include "CorvanelleCore/format/SignatureIndex.h"
#include "CorvanelleCore/installer/InstalledSignature.h"
#include "CorvanelleCore/installer/InstallerRecordFile.h"
#include "CorvanelleCore/util/Bytes.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvanelle::installer {

inline const std::string indexFileName = "AllSignatures.plist";
inline const std::string accountsMapFileName = "AccountsMap.plist";

// The names a folder snapshot leaves out: the signature's own file and the two shared files,
// which the operation edits itself and proves separately.
std::set<std::string> snapshotExclusions(const std::string& uniqueId);

// Whether the bytes parse as a signature file whose HTML carries our product marker (the test
// tool's marker does not count). Never throws.
bool carriesProductMarker(const Bytes& signatureFile) noexcept;

// The index's bytes for an edit; none when there is no index. A locked index throws
// InstallerError::locked with its path before anything is read.
std::optional<Bytes> readIndexForEdit(const std::filesystem::path& index);

// The index a read gave: the bytes, or the empty index when there was no file.
SignatureIndex indexOf(const std::optional<Bytes>& bytes);

// The digest of every index entry but the one with the unique id.
std::string otherEntriesDigest(const std::optional<Bytes>& bytes, const std::string& uniqueId);

// Edits the index from the bytes read earlier (see editStoreFile: another writer's change is
// kept and the edit computed again from it). `edit` gives the new bytes, or none when nothing is
// to change. Returns the digest of the other entries of the bytes the final edit was computed
// from, which the index must still show afterwards, and whether anything was written.
// `readParsed`, when given, is `read` already parsed: used instead of parsing those bytes again.
// `shown` as for editStoreFile.
struct IndexEdit {
    std::string otherEntriesDigest;
    bool wrote = false;
};
IndexEdit editIndex(const std::filesystem::path& index, const std::optional<Bytes>& read,
                    const std::string& uniqueId,
                    const std::function<std::optional<Bytes>(const SignatureIndex&)>& edit,
                    const SignatureIndex* readParsed = nullptr, bool* shown = nullptr);

// Reads and parses the index again and throws InstallerError::writeFailed(failure) unless its
// other entries still give `digest` and it lists the unique id exactly once (`mustList`) or not
// at all.
void proveIndex(const std::filesystem::path& index, const std::string& uniqueId, const std::string& digest,
                bool mustList, const std::string& failure);

// The account map at the path when it can be read and parses; none otherwise. Never throws.
std::optional<AccountsMap> readAccountsMap(const std::filesystem::path& file) noexcept;

// Removes the signature of the record from one signatures folder: index entry, file, account
// assignment, proving that nothing else in the folder or the index changed. Everything that can
// refuse is checked before the first change (a folder we may not list, a locked index or map, a
// map that does not parse, our file's lock that we may not clear). A file there that reads but
// lacks our marker ends it at once with nothing touched; one that cannot be read is an error.
// When the folder no longer exists only the assignment is removed. Failures are thrown
// unclassified.
void removeSignature(const InstalledSignature& signature, const std::filesystem::path& dir);

// Clears the immutable flag of a file we are about to change, as the first change of an
// operation. A flag we may not clear throws InstallerError::locked naming the file. Returns
// whether the file was locked.
bool unlockOrRefuse(const std::filesystem::path& file);

// Removes the temporary files that a write of ours, cut short, left in the folder: those of the
// index, the account map and our signature file.
void removeStaleTemporaries(const std::filesystem::path& dir, const std::string& uniqueId);

// Removes the temporary files that a cut save of "installed.json" left beside it.
void removeStaleRecordTemporaries(const std::filesystem::path& stateURL);

// Saves "installed.json" (first removing what a cut save of it left). A file that cannot be saved (a
// read-only or full data folder, no permission) throws InstallerError::writeFailed naming the file and the
// reason, so that the caller stops before Mail's store is touched.
void saveRecordFile(const InstallerRecordFile& file, const std::filesystem::path& stateURL);

// A removal of the record's signature from its folder, to be finished later; it keeps the
// index's modification time as it is now.
PendingSignature pendingRemovalOf(const InstalledSignature& previous);

// Removes the old signature (see removeSignature) and puts its index's modification time back.
// Failures are thrown unclassified.
void finishPendingRemoval(const PendingSignature& removal);

// Finishes each pending removal (see removeSignature) and puts its old index's modification time
// back. Returns what the next run is to look at again: those that failed, and those shown to
// others (no longer marked so, so that the run after drops them); the first failure is kept in
// `firstFailure` when given.
std::vector<PendingSignature> finishPendingRemovals(const std::vector<PendingSignature>& pending,
                                                    std::exception_ptr* firstFailure = nullptr);

} // namespace corvanelle::installer
