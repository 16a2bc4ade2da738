#include "CorvanelleCore/installer/detail/InstallerSteps.h"

#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/StoreFileEdit.h"
#include "CorvanelleCore/format/EntriesDigest.h"
#include "CorvanelleCore/format/MailSignatureFile.h"
#include "CorvanelleCore/installer/InstallerError.h"

#include <cerrno>

namespace corvanelle::installer {

std::set<std::string> snapshotExclusions(const std::string& uniqueId) {
    return {uniqueId + ".mailsignature", indexFileName, accountsMapFileName};
}

bool carriesProductMarker(const Bytes& signatureFile) noexcept {
    try {
        return MailSignatureFile::parse(signatureFile).html.find(MailSignatureFile::productMarker) !=
               std::string::npos;
    } catch (...) {
        return false; // no signature file: not provably ours
    }
}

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

SignatureIndex indexOf(const std::optional<Bytes>& bytes) {
    return SignatureIndex(bytes ? *bytes : SignatureIndex::emptyXML());
}

std::string otherEntriesDigest(const std::optional<Bytes>& bytes, const std::string& uniqueId) {
    return entriesDigest(indexOf(bytes), uniqueId);
}

IndexEdit editIndex(const std::filesystem::path& index, const std::optional<Bytes>& read,
                    const std::string& uniqueId,
                    const std::function<std::optional<Bytes>(const SignatureIndex&)>& edit) {
    const StoreFileEdit done = editStoreFile(
        index, read, [&](const std::optional<Bytes>& current) { return edit(indexOf(current)); });
    return {otherEntriesDigest(done.basis, uniqueId), done.written.has_value()};
}

void proveIndex(const std::filesystem::path& index, const std::string& uniqueId, const std::string& digest,
                bool mustList, const std::string& failure) {
    const SignatureIndex after(FileOps::readFile(index));
    const std::size_t listed = after.positionsOfUniqueId(uniqueId).size();
    if (entriesDigest(after, uniqueId) != digest || listed != (mustList ? 1u : 0u))
        throw InstallerError::writeFailed(failure);
}

std::optional<AccountsMap> readAccountsMap(const std::filesystem::path& file) noexcept {
    try {
        return AccountsMap(FileOps::readFile(file));
    } catch (...) {
        return std::nullopt; // unreadable or malformed: no accounts to see
    }
}

} // namespace corvanelle::installer
