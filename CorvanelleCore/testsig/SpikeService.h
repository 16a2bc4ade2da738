#pragma once

#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/OperationLock.h"
#include "CorvanelleCore/platform/CloudItemStatus.h"
#include "CorvanelleCore/store/StoreInfo.h"
#include "CorvanelleCore/store/StoreLocator.h"
#include "CorvanelleCore/testsig/InstallOptions.h"
#include "CorvanelleCore/testsig/InstallResult.h"
#include "CorvanelleCore/testsig/SpikeState.h"
#include "CorvanelleCore/testsig/StoreChoice.h"
#include "CorvanelleCore/testsig/VerifyReport.h"
#include "CorvanelleCore/util/Uuid.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace corvanelle {

class SignatureIndex;

// Installs, verifies and removes the test signature "Corvanelle Test" for the test tool, and
// proves after each write that no other file of the signatures folder and no other index entry
// changed. Holds only its settings; every call reads the stores and the state file again.
// Nothing in the application calls it.
class SpikeService {
public:
    struct RemoveResult {
        std::string uniqueId;            // of the signature removed
        bool fileRemoved = false;        // its file existed and was deleted
        bool indexEntryRemoved = false;  // the index listed it and the entry was removed
        bool accountsUnassigned = false; // the account map was rewritten without it
        // The state's signatures folder no longer exists: no file or entry was there to remove.
        bool folderGone = false;
    };

    using Clock = std::function<std::chrono::system_clock::time_point()>;

    SpikeService(StoreLocator locator, std::filesystem::path stateURL, bool mailRunning,
                 std::string mailBuild, std::string fdaHost);

    StoreLocator locator;
    std::filesystem::path stateURL; // SpikeConfig::defaultStateURL() in the tool
    bool mailRunning;               // as the caller found it; the service never looks itself
    std::string mailBuild;          // for the signature file's Mime-Version header
    std::string fdaHost;            // named in every fullDiskAccessMissing error
    double lockSettleSeconds = 3.0; // pause between setting the lock and reading it back

    // One writer of ours at a time: held by install() and removeTest() for their whole run.
    OperationLock::Settings operationLock;

    // Seams for tests; the constructor sets the system's.
    Clock clock;                                  // the install time
    UuidSource uuids;                             // new unique ids and Message-Ids
    FileOps::LockSyncEnvironment lockEnvironment; // how the lock step waits, sets and reads
    const CloudItemStatus* cloudStatus;           // the iCloud status verify reports

    // The store the choice names; its signaturesDir is always present. Throws
    // SpikeError::fullDiskAccessMissing or SpikeError::storeNotFound.
    StoreInfo resolve(StoreChoice choice) const;

    // Writes the signature file, its index entry and (when asked) its account assignment, locks
    // the file when asked, proves the rest of the folder and index unchanged and saves the state.
    // The state is saved ahead of the first write too, so that an install cut short is taken up
    // again by the next one (its marked file is reused) or finished by a removal. A test signature
    // the state names in the other store is removed first, as removeTest() would; a store that is
    // gone has nothing to remove.
    // Throws SpikeError (io with OperationLock::busyText while another operation of ours holds
    // on past the lock's wait), or passes file and state errors on. Nothing written is undone.
    InstallResult install(const InstallOptions& options) const;

    // Compares the store with the saved state. Reads only. A state whose signatures folder no
    // longer exists throws SpikeError::storeNotFound saying so.
    std::pair<SpikeState, VerifyReport> verify() const;

    // Takes the test signature out again (index entry, file, account assignment), proves the
    // rest unchanged and deletes the state file. Everything that can refuse is checked before the
    // first change, and the state file stays until the end (one is written first for a signature
    // found by name and marker), so a removal cut short is finished by the next one, from the
    // state file alone when entry and file are already gone. A state whose signatures folder no
    // longer exists (or has a file in its place) has only its account assignment taken out, and
    // is cleared; while an account map that is there cannot be read, SpikeError::io says so and
    // the state stays for a later removal.
    RemoveResult removeTest(bool allowMailRunning) const;

    // The names left out of the other-files snapshots: the signature's own file and the index,
    // and the account map when the flag is set.
    static std::set<std::string> excludedNames(const std::string& fileName, bool includeAccountsMap);

    // Whether `after` is `before` with one contiguous run of bytes (possibly none) inserted.
    static bool isByteExactSplice(std::string_view before, std::string_view after);

    // The digest of every index entry but the excluded one (kept with the index).
    static std::string entriesDigest(const SignatureIndex& index, const std::string& excluding);

    // "uploaded", "uploading", "downloadStatus" and "conflicts" for a file in iCloud ("?" where
    // the platform has no answer); empty for any other file or when the status cannot be read.
    static std::map<std::string, std::string>
    iCloudStatus(const std::filesystem::path& file, const CloudItemStatus& status = systemCloudItemStatus());

private:
    // Saves the state file, first removing what a save of it cut short left behind.
    void saveState(const SpikeState& state) const;
    // removeTest() once the operation lock is held, for the state given (none: found by name and
    // marker in the store in use).
    RemoveResult removeHoldingLock(const std::optional<SpikeState>& state) const;
    // Takes the earlier signature's id out of its account map when the signature itself is gone
    // (a removal cut short after its entry and file): a new install must not leave it assigned.
    void finishCutRemoval(const SpikeState& prior) const;
    // Whether the signature file at that path parses and carries the test marker; a missing
    // file is false, other read and parse errors are thrown.
    static bool hasTestMarker(const std::filesystem::path& file);
    // The unique id removal takes out: the saved one while it is still ours, else the last
    // marked entry of our name; none when there is nothing. Refuses what is not provably ours.
    static std::optional<std::string> removalTarget(const SignatureIndex& index,
                                                    const std::optional<SpikeState>& state,
                                                    const std::filesystem::path& dir);
};

} // namespace corvanelle
