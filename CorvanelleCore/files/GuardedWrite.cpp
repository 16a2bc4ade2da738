#include "CorvanelleCore/files/GuardedWrite.h"

#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/SpikeError.h"

#include <cerrno>

namespace corvanelle {

std::optional<Bytes> readIfPresent(const std::filesystem::path& file) {
    try {
        return FileOps::readFile(file);
    } catch (const PlatformError& error) {
        if (error.code() == ENOENT)
            return std::nullopt;
        throw;
    }
}

void writeIfUnchanged(const std::filesystem::path& file, const std::optional<Bytes>& expected,
                      const Bytes& replacement, mode_t newFileMode) {
    FileOps::coordinateWriting(file, [&](const std::filesystem::path& target) {
        if (readIfPresent(target) != expected)
            throw SpikeError::verificationFailed(target.filename().string() +
                                                 " was changed by another program while we edited it; "
                                                 "its change was kept and ours was not written");
        FileOps::atomicWriteUncoordinated(replacement, target, newFileMode);
    });
}

} // namespace corvanelle
