#pragma once

#include "CorvanelleCore/util/Bytes.h"

#include <filesystem>
#include <optional>
#include <sys/types.h>

namespace corvanelle {

// Replaces a file in Mail's store with bytes computed from an earlier read of it, but only
// while the file still holds exactly what that read saw (`expected`; none = the file did not
// exist). The check runs inside the coordinated write, just before the atomic replacement, so
// a change made by another writer in the meantime is never overwritten: it throws
// SpikeError::verificationFailed naming the file, and the caller redoes its edit or gives up.
void writeIfUnchanged(const std::filesystem::path& file, const std::optional<Bytes>& expected,
                      const Bytes& replacement, mode_t newFileMode = 0600);

// The file's bytes, or none when no file is there (ENOENT). Other failures are thrown.
std::optional<Bytes> readIfPresent(const std::filesystem::path& file);

} // namespace corvanelle
