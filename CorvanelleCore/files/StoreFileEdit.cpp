/*
 * Runs a read-edit-write cycle on a store file with one retry. The edit is computed and written
 * only while the file is unchanged; after a conflict it is recomputed once from a fresh read.
 */
#include "CorvanelleCore/files/StoreFileEdit.h"

#include "CorvanelleCore/files/GuardedWrite.h"
#include "CorvanelleCore/files/SpikeError.h"

namespace corvanelle {

StoreFileEdit editStoreFile(const std::filesystem::path& file, std::optional<Bytes> read,
                            const StoreFileEditFunction& edit, bool* shown) {
    // With two attempts, a conflict on the first triggers a fresh read, and a conflict on the
    // second is rethrown.
    constexpr int attempts = 2;
    for (int attempt = 1;; ++attempt) {
        std::optional<Bytes> replacement = edit(read);
        if (!replacement)
            return {std::move(read), std::nullopt};
        try {
            writeIfUnchanged(file, read, *replacement, 0600, shown);
            return {std::move(read), std::move(replacement)};
        } catch (const SpikeError& error) {
            // writeIfUnchanged refuses only a file that another writer changed.
            if (error.kind() != SpikeError::Kind::verificationFailed || attempt == attempts)
                throw;
        }
        // The fresh read becomes the basis for the next edit and is what the result reports as
        // basis.
        read = readIfPresent(file);
    }
}

} // namespace corvanelle
