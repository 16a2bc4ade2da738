#pragma once

#include "CorvanelleCore/testsig/SpikeState.h"

#include <cstdint>
#include <optional>

namespace corvanelle {

// What SpikeService::install did.
struct InstallResult {
    SpikeState state; // the record that was saved
    // The index listed this signature already (by the saved state or adopted by its marker),
    // so nothing was appended.
    bool reinstalled = false;
    std::int64_t indexBytesBefore = 0; // of the empty template when there was no index file
    std::int64_t indexBytesAfter = 0;  // of the bytes written, or of those read when none were
    // The written index is the old file with one run of bytes inserted and nothing else changed.
    bool indexSplicedByteExact = false;
    std::optional<std::int64_t> lockAttempts; // with lock: the attempt on which the flag held
};

} // namespace corvanelle
