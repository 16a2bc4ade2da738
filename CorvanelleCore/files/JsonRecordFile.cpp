/*
 * Writes and reads the JSON record files that the header encodes and decodes. Saving creates the
 * parent folders first and then writes atomically; reading returns no record when no file is
 * there.
 */
#include "CorvanelleCore/files/JsonRecordFile.h"

#include "CorvanelleCore/files/DefaultFileMode.h"
#include "CorvanelleCore/files/FileChanges.h"
#include "CorvanelleCore/files/FileOps.h"

namespace corvanelle::JsonRecordFile {

void save(const Bytes& bytes, const std::filesystem::path& file) {
    // A bare file name has no parent folder to create, so it is written relative to the current
    // folder.
    if (file.has_parent_path())
        FileChanges::createFolders(file.parent_path());
    FileOps::atomicWriteUncoordinated(bytes, file, defaultNewFileMode());
}

std::optional<Bytes> read(const std::filesystem::path& file) {
    std::error_code ignored;
    if (!std::filesystem::exists(file, ignored))
        return std::nullopt;
    return FileOps::readFile(file);
}

} // namespace corvanelle::JsonRecordFile
