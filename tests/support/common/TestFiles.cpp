/*
 * Small file helpers for tests. writeBytes writes raw bytes through a binary stream and checks the
 * stream afterwards. folderBytes reads each regular file of a folder, skipping subfolders, keyed
 * by file name.
 */
#include "tests/support/common/TestFiles.h"

#include "CorvanelleCore/files/FileOps.h"

#include <fstream>
#include <stdexcept>

namespace corvanelle::testing {

void writeBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write test file " + file.string());
}

std::map<std::string, Bytes> folderBytes(const std::filesystem::path& folder) {
    std::map<std::string, Bytes> files;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        if (item.is_regular_file())
            files[item.path().filename().string()] = FileOps::readFile(item.path());
    return files;
}

} // namespace corvanelle::testing
