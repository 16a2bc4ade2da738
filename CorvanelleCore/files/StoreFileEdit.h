#pragma once

#include "CorvanelleCore/util/Bytes.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace corvanelle {

// Computes new bytes for a file from its current bytes (none: no file there); none when
// nothing needs writing. May throw to refuse the edit.
using StoreFileEditFunction = std::function<std::optional<Bytes>(const std::optional<Bytes>& current)>;

// What one edit of a file in Mail's store did.
struct StoreFileEdit {
    std::optional<Bytes> basis;   // the bytes the final edit was computed from (none: no file)
    std::optional<Bytes> written; // the bytes written; none when the edit found nothing to do
};

// Applies `edit` to the bytes `read` earlier and writes the result (coordinated, atomic, a new
// file at mode 0600) only while the file still holds exactly those bytes. When another writer
// changed the file in between, its change is kept and the edit is computed once more from the
// fresh bytes; if the file changes under that second attempt too, SpikeError::verificationFailed
// is thrown and nothing of ours is written. `shown`, when given, is set as writeIfUnchanged sets
// it, by any attempt.
StoreFileEdit editStoreFile(const std::filesystem::path& file, std::optional<Bytes> read,
                            const StoreFileEditFunction& edit, bool* shown = nullptr);

} // namespace corvanelle
