#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/GuardedWrite.h"
#include "CorvanelleCore/files/StoreFileEdit.h"
#include "CorvanelleCore/format/SignatureFileName.h"
#include "CorvanelleCore/installer/InstallerError.h"
#include "CorvanelleCore/installer/SignatureInstaller.h"
#include "CorvanelleCore/installer/detail/InstallerSteps.h"

#include <exception>
#include <system_error>

namespace corvanelle {

namespace installer {

namespace {

namespace fs = std::filesystem;

// The folder is gone (or something else stands in its place). A folder that cannot be looked at
// is not gone: the steps that follow fail and say why.
bool folderGone(const fs::path& dir) {
    std::error_code error;
    const fs::file_status status = fs::status(dir, error);
    if (status.type() == fs::file_type::none)
        return false;
    return status.type() == fs::file_type::not_found || !fs::is_directory(status);
}

void removeIndexEntry(const fs::path& index, const std::string& uniqueId) {
    const std::optional<Bytes> read = readIndexForEdit(index);
    if (!read)
        return;
    const IndexEdit done =
        editIndex(index, read, uniqueId, [&](const SignatureIndex& current) -> std::optional<Bytes> {
            if (!current.indexOfUniqueId(uniqueId))
                return std::nullopt;
            return current.removing(uniqueId);
        });
    proveIndex(index, uniqueId, done.otherEntriesDigest, false,
               "AllSignatures.plist not as expected after remove");
}

void deleteSignatureFile(const fs::path& file) {
    if (FileOps::isLocked(file))
        FileOps::setLocked(file, false);
    FileOps::coordinatedDelete(file);
}

// Our unique id out of every account of the recorded map. A map that cannot be read or parsed is
// left alone.
void unassign(const InstalledSignature& signature) {
    if (!signature.accountsMapPath)
        return;
    const fs::path map = *signature.accountsMapPath;
    std::optional<Bytes> read;
    try {
        read = FileOps::readFile(map);
        AccountsMap{*read};
    } catch (...) {
        return;
    }
    editStoreFile(map, read, [&](const std::optional<Bytes>& current) -> std::optional<Bytes> {
        if (!current)
            return std::nullopt; // deleted meanwhile: nothing of ours left in it
        const Bytes edited = AccountsMap(*current).unassigning(signature.uniqueId);
        if (edited == *current)
            return std::nullopt;
        return edited;
    });
}

} // namespace

void removeSignature(const InstalledSignature& signature, const fs::path& dir) {
    const std::optional<std::string> fileName = signatureFileName(signature.uniqueId);
    if (!fileName)
        return; // names no file of ours
    if (folderGone(dir)) {
        unassign(signature);
        return;
    }
    const fs::path file = dir / *fileName;
    std::optional<Bytes> fileBytes;
    try {
        fileBytes = readIfPresent(file);
    } catch (...) {
        return; // cannot be read: not provably ours
    }
    if (fileBytes && !carriesProductMarker(*fileBytes))
        return;

    const std::set<std::string> excluded = snapshotExclusions(signature.uniqueId);
    const auto before = FileOps::snapshot(dir, excluded);
    removeIndexEntry(dir / indexFileName, signature.uniqueId);
    if (fileBytes)
        deleteSignatureFile(file);
    unassign(signature);
    if (FileOps::snapshot(dir, excluded) != before)
        throw InstallerError::writeFailed("other signature files changed during remove");
}

} // namespace installer

void SignatureInstaller::remove() const {
    const std::optional<InstalledSignature> record = state();
    if (!record)
        return;
    try {
        installer::removeSignature(*record, record->signaturesDir);
    } catch (...) {
        throw InstallerError::classifying(std::current_exception());
    }
    FileOps::removeQuietly(stateURL);
}

} // namespace corvanelle
