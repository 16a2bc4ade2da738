/*
 * Loads the saved test-signature state, makes sure its signatures folder still exists and can be
 * listed, then fills a VerifyReport by comparing the folder's current contents with what the state
 * recorded at install. The state has to load first, because every path checked comes from it. A
 * missing state, a missing folder or a folder that cannot be listed stops the check with a
 * SpikeError. An unreadable index, an unreadable accounts map or an unavailable iCloud status does
 * not stop it; those problems show up only as report values that were left unset or false.
 */
#include "CorvanelleCore/files/DirectoryListing.h"
#include "CorvanelleCore/files/FolderPath.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/format/AccountsMap.h"
#include "CorvanelleCore/format/SignatureIndex.h"
#include "CorvanelleCore/testsig/SpikeService.h"

#include <algorithm>

namespace corvanelle {

namespace fs = std::filesystem;

namespace {

// Names whose digest differs between the two snapshots, or that only one of them has, ascending.
std::vector<std::string> changedNames(const std::map<std::string, std::string>& before,
                                      const std::map<std::string, std::string>& after) {
    // Example: before {a:1, b:2} and after {b:3, c:4} give a (gone), b (digest differs) and c
    // (new). A name is pushed at most once, because the second loop skips every name that before
    // already has.
    std::vector<std::string> names;
    for (const auto& [name, digest] : before) {
        const auto it = after.find(name);
        if (it == after.end() || it->second != digest)
            names.push_back(name);
    }
    for (const auto& [name, digest] : after)
        if (!before.contains(name))
            names.push_back(name);
    // Each loop yields names in ascending order, but joining the two lists can break that order,
    // so the whole list is sorted.
    std::sort(names.begin(), names.end());
    return names;
}

// Problems with the index are part of the report, not errors.
void checkIndex(const fs::path& indexURL, const SpikeState& state, VerifyReport& report) {
    std::optional<SignatureIndex> index;
    Bytes bytes;
    try {
        bytes = FileOps::readFile(indexURL);
        index.emplace(bytes);
    } catch (const std::exception&) {
        // The report keeps its defaults here: inIndex and othersEntriesUnchanged stay false and
        // indexCount stays 0, so ok() is false.
        return;
    }
    // The hash is taken from the same bytes that were parsed, so the hash and the entries describe
    // one version of the file.
    report.indexSHA256 = FileOps::sha256(bytes);
    const std::vector<SignatureEntry> entries = index->entries();
    report.indexCount = static_cast<std::int64_t>(entries.size());
    report.indexModified = contentModificationTime(indexURL);
    // The id has to be found and also carry the saved name; an id listed under another name leaves
    // inIndex false.
    if (const auto position = index->indexOfUniqueId(state.uniqueId);
        position && entries[*position].name == state.name) {
        report.inIndex = true;
        report.indexPosition = static_cast<std::int64_t>(*position);
    }
    // Digests the index without this signature's entry and compares the result with the digest
    // saved at install, so a change to any other signature shows here.
    report.othersEntriesUnchanged =
        SpikeService::entriesDigest(*index, state.uniqueId) == state.othersEntriesDigest;
}

// A map that cannot be read or parsed counts as not assigned.
bool isAssigned(const SpikeState& state) {
    try {
        // Both optionals are dereferenced without a check; verify calls this only when both are
        // set.
        const AccountsMap map(FileOps::readFile(*state.accountsMapPath));
        const auto ids = map.signaturesForAccount(*state.accountKey);
        return std::find(ids.begin(), ids.end(), state.uniqueId) != ids.end();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

std::map<std::string, std::string> SpikeService::iCloudStatus(const fs::path& file,
                                                              const CloudItemStatus& status) {
    // Status values are reported as the texts "true" and "false".
    const auto text = [](bool value) { return std::string(value ? "true" : "false"); };
    try {
        if (!status.isCloudItem(file))
            return {};
        const CloudUploadState upload = status.uploadState(file);
        // The platform tells nothing about downloads or conflicts: those read as unknown.
        return {{"uploaded", text(upload.uploaded)},
                {"uploading", text(upload.uploading)},
                {"downloadStatus", "?"},
                {"conflicts", "?"}};
    } catch (const std::exception&) {
        // An empty map means either that the file is not a cloud item or that a status query
        // threw; the caller cannot tell these apart.
        return {};
    }
}

std::pair<SpikeState, VerifyReport> SpikeService::verify() const {
    std::optional<SpikeState> state = SpikeState::load(stateURL);
    if (!state)
        throw SpikeError::noState(stateURL.string());

    const fs::path dir = state->signaturesDir;
    // Nothing is left to compare; the removal clears such a state.
    if (folderGone(dir))
        throw SpikeError::storeNotFound("the signatures folder " + dir.string() +
                                        " that the test signature was installed in no longer exists; "
                                        "removing the test signature clears the saved state");
    try {
        // Listing the folder first means a permission failure is reported as missing full disk
        // access before any file is read. Any other listing error is rethrown unchanged.
        listEntryNames(dir);
    } catch (const std::exception& error) {
        if (StoreLocator::access(error) == StoreAccess::noPermission)
            throw SpikeError::fullDiskAccessMissing(dir.string(), fdaHost);
        throw;
    }

    VerifyReport report;
    const fs::path fileURL = state->fileURL();
    // When the file is absent, fileSHA256, fileLocked and icloud stay unset or empty, and
    // fileHashMatches stays false.
    report.fileExists = FileOps::existsQuietly(fileURL);
    if (report.fileExists) {
        report.fileSHA256 = FileOps::sha256(FileOps::readFile(fileURL));
        report.fileHashMatches = *report.fileSHA256 == state->fileSHA256;
        report.fileLocked = FileOps::isLocked(fileURL);
        report.icloud = iCloudStatus(fileURL, *cloudStatus);
    }

    checkIndex(state->indexURL(), *state, report);

    // The exclusion list is built from the test file's name and from whether an account key was
    // saved. changedNames then compares the remaining names with the snapshot taken at install.
    const auto othersNow =
        FileOps::snapshot(dir, excludedNames(fileURL.filename().string(), state->accountKey.has_value()));
    report.othersFilesChanged = changedNames(state->othersFiles, othersNow);
    report.othersFilesUnchanged = report.othersFilesChanged.empty();

    // Without both account fields, accountAssigned stays unset, and ok() treats an unset value as
    // passing.
    if (state->accountsMapPath && state->accountKey)
        report.accountAssigned = isAssigned(*state);

    return {std::move(*state), std::move(report)};
}

} // namespace corvanelle
