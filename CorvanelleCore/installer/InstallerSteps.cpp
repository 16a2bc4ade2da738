/*
 * Helpers shared by the installer's operations on Mail's signatures folder and its record file.
 * They read the index with a lock check, turn bytes into a SignatureIndex, and edit the index
 * through editStoreFile. They also prove an edit by comparing entry digests, clear file locks,
 * remove stale temporaries, and save the record. ENOENT mostly means "absent" rather than failure.
 * Refusals the caller must report become InstallerError locked or writeFailed, and other errors
 * propagate. The digest editIndex returns is what proveIndex later compares against the reread
 * index.
 */
#include "CorvanelleCore/installer/detail/InstallerSteps.h"

#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/StoreFileEdit.h"
#include "CorvanelleCore/files/TemporaryFiles.h"
#include "CorvanelleCore/format/EntriesDigest.h"
#include "CorvanelleCore/format/MailSignatureFile.h"
#include "CorvanelleCore/format/SignatureFileName.h"
#include "CorvanelleCore/installer/InstallerError.h"

#include <cerrno>
#include <cstring>

namespace corvanelle::installer {

// Names the signature file, the index and the account map for uniqueId. These are the files an
// install itself writes, so they are left out of a snapshot of the folder.
std::set<std::string> snapshotExclusions(const std::string& uniqueId) {
    return {uniqueId + ".mailsignature", indexFileName, accountsMapFileName};
}

// Only a file that parses and whose HTML contains the marker counts as ours. A parse failure reads
// as not ours.
bool carriesProductMarker(const Bytes& signatureFile) noexcept {
    try {
        return MailSignatureFile::parse(signatureFile).html.find(MailSignatureFile::productMarker) !=
               std::string::npos;
    } catch (...) {
        return false; // no signature file: not provably ours
    }
}

// No index yet (ENOENT during the lock check) returns none, which indexOf treats as an empty
// index. A locked index throws InstallerError::locked naming it, and any other platform error
// propagates unchanged.
std::optional<Bytes> readIndexForEdit(const std::filesystem::path& index) {
    bool locked = false;
    try {
        locked = FileOps::isLocked(index);
    } catch (const PlatformError& error) {
        if (error.code() == ENOENT)
            return std::nullopt;
        throw;
    }
    if (locked)
        throw InstallerError::locked(index.string());
    return FileOps::readFile(index);
}

// Absent bytes parse as SignatureIndex::emptyXML(), so callers never need a separate case for a
// missing index.
SignatureIndex indexOf(const std::optional<Bytes>& bytes) {
    return SignatureIndex(bytes ? *bytes : SignatureIndex::emptyXML());
}

std::string otherEntriesDigest(const std::optional<Bytes>& bytes, const std::string& uniqueId) {
    return entriesDigest(indexOf(bytes), uniqueId);
}

// editStoreFile may call the edit with bytes other than read. parsed() reuses readParsed only when
// those bytes equal read, and parses afresh otherwise. The digest comes from done.basis, the bytes
// the final edit was based on. The flag says whether anything was written.
IndexEdit editIndex(const std::filesystem::path& index, const std::optional<Bytes>& read,
                    const std::string& uniqueId,
                    const std::function<std::optional<Bytes>(const SignatureIndex&)>& edit,
                    const SignatureIndex* readParsed, bool* shown) {
    // A copy of an index shares its parsed tree.
    const auto parsed = [&](const std::optional<Bytes>& bytes) {
        return readParsed && bytes == read ? *readParsed : indexOf(bytes);
    };
    const StoreFileEdit done = editStoreFile(
        index, read, [&](const std::optional<Bytes>& current) { return edit(parsed(current)); }, shown);
    return {entriesDigest(parsed(done.basis), uniqueId), done.written.has_value()};
}

void proveIndex(const std::filesystem::path& index, const std::string& uniqueId, const std::string& digest,
                bool mustList, const std::string& failure) {
    const SignatureIndex after(FileOps::readFile(index));
    const std::size_t listed = after.positionsOfUniqueId(uniqueId).size();
    // mustList demands exactly one position: two entries with our id fail just as none would. A
    // changed digest for the rest of the index also fails with the caller's message.
    if (entriesDigest(after, uniqueId) != digest || listed != (mustList ? 1u : 0u))
        throw InstallerError::writeFailed(failure);
}

// Returns true only when it actually cleared a lock. A missing or unlocked file gives false. EPERM
// or EACCES while clearing becomes InstallerError::locked naming the file, and other errors
// propagate.
bool unlockOrRefuse(const std::filesystem::path& file) {
    try {
        if (!FileOps::isLocked(file))
            return false;
    } catch (const PlatformError& error) {
        if (error.code() == ENOENT)
            return false;
        throw;
    }
    try {
        FileOps::setLocked(file, false);
        return true;
    } catch (const PlatformError& error) {
        if (error.code() == EPERM || error.code() == EACCES)
            throw InstallerError::locked(file.string());
        throw;
    }
}

// An id that yields no file name leaves only the index and the account map as targets.
void removeStaleTemporaries(const std::filesystem::path& dir, const std::string& uniqueId) {
    std::set<std::string> targets{indexFileName, accountsMapFileName};
    if (const auto name = signatureFileName(uniqueId))
        targets.insert(*name);
    TemporaryFiles::removeStale(dir, targets);
}

void removeStaleRecordTemporaries(const std::filesystem::path& stateURL) {
    TemporaryFiles::removeStale(stateURL.parent_path(), {stateURL.filename().string()});
}

// Stale temporaries of the record are cleared before each save. An InstallerError is rethrown
// unchanged. Any other error becomes writeFailed, using the platform code's text when there is
// one, e.g. "cannot save s/installed.json: Permission denied".
void saveRecordFile(const InstallerRecordFile& file, const std::filesystem::path& stateURL) {
    try {
        removeStaleRecordTemporaries(stateURL);
        file.save(stateURL);
    } catch (const InstallerError&) {
        throw;
    } catch (const std::exception& error) {
        const auto code = platformErrorCode(error);
        throw InstallerError::writeFailed("cannot save " + stateURL.string() + ": " +
                                          (code ? std::strerror(*code) : error.what()));
    }
}

// Any failure, whether reading or parsing, reads as no map rather than an error.
std::optional<AccountsMap> readAccountsMap(const std::filesystem::path& file) noexcept {
    try {
        return AccountsMap(FileOps::readFile(file));
    } catch (...) {
        return std::nullopt; // unreadable or malformed: no accounts to see
    }
}

} // namespace corvanelle::installer
