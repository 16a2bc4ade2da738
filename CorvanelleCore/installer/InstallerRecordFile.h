#pragma once

#include "CorvanelleCore/installer/InstalledSignature.h"
#include "CorvanelleCore/util/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvanelle {

// A signature of ours whose creation or removal has not finished: an install that was cut
// short, or an old signature still to be taken out of a folder we no longer use.
struct PendingSignature {
    std::string uniqueId;
    std::string signaturesDir;
    std::optional<std::vector<std::string>> accountKeys;
    std::optional<std::string> accountsMapPath;
    // The folder's index modification time before we touched it (nanoseconds since 1970), put
    // back once the old signature is out: which store is in use is judged by those times.
    std::optional<std::int64_t> indexModified;
    // An install whose write of the index or the account map another program refused after our
    // bytes had been under the file's name: that program may have read our entry or assignment
    // then and write it back later, after we took the signature out. Once removed, such a
    // signature stays recorded for the next run, which takes out whatever of it came back.
    bool shownToOthers = false;

    // The signature as a record, for the removal steps, and back.
    InstalledSignature asRecord() const;
    static PendingSignature of(const InstalledSignature& record);

    friend bool operator==(const PendingSignature&, const PendingSignature&) = default;
};

// Everything "installed.json" holds: the record of the last finished install (its members at the
// top level, as ever, so `InstalledSignature::load` reads it alone) and what an unfinished
// operation was about to do. An install saves the intent before its first write into Mail's
// store, so that whatever stops it, the next install, health check or removal knows what is ours
// and finishes the job.
struct InstallerRecordFile {
    std::optional<InstalledSignature> record;
    std::optional<PendingSignature> pendingInstall; // "pendingInstall"
    std::vector<PendingSignature> pendingRemovals;  // "pendingRemovals", left out when empty

    bool empty() const { return !record && !pendingInstall && pendingRemovals.empty(); }

    // One JSON object: the record's members and the two of the unfinished work, keys sorted.
    Bytes encoded() const;
    // What the file holds; each part that is missing or does not decode reads as absent (a
    // record whose id cannot name a file in its folder too). Never throws.
    static InstallerRecordFile read(const std::filesystem::path& file) noexcept;
    // Writes the file atomically (creating its folder), or deletes it when there is nothing to
    // keep. Throws what the file system or the encoder reports.
    void save(const std::filesystem::path& file) const;
};

} // namespace corvanelle
