/*
 * Tries the immutable flag on a throwaway file in the given folder: set, read back, clear, then
 * remove.
 */
#include "tests/support/common/ImmutableProbe.h"

#include "CorvanelleCore/platform/ImmutableFlag.h"
#include "tests/support/common/TestFiles.h"

namespace corvanelle::testing {

bool immutableFlagUsable(const std::filesystem::path& folder) {
    const auto probe = folder / ".immutable-probe";
    writeBytes(probe, "probe");
    bool usable = false;
    // Any exception, from setting, reading or clearing, counts as unusable.
    try {
        systemImmutableFlag().set(probe, true);
        usable = systemImmutableFlag().isSet(probe);
        systemImmutableFlag().set(probe, false);
    } catch (...) {
        usable = false;
    }
    // The error-code overload keeps a failed removal from throwing past the result.
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return usable;
}

} // namespace corvanelle::testing
