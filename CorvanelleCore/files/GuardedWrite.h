#pragma once

#include "CorvanelleCore/util/Bytes.h"

#include <filesystem>
#include <optional>
#include <sys/types.h>

namespace corvanelle {

// Replaces a file in Mail's store with bytes computed from an earlier read of it, but only
// while the file still holds exactly what that read saw (`expected`; none = the file did not
// exist), so that a change made by another writer in the meantime is never overwritten.
//
// The new file is written and flushed first, and the file compared once more after that (a
// change made while we flushed is found before our file is ever seen under the name). Then the
// replacement itself is the check: the new file is swapped in with the old one in a single
// step, and the old one, now at the temporary name, must be the very file that was checked
// (same file, same bytes), checked before anything else (the folder is flushed only after);
// if it is not, the swap is undone at once: until then another reader would take our bytes,
// computed from an older read, for the latest. A file that did not exist
// is created only while no file of that name appears. Where the file system can do neither, a
// plain rename follows that last comparison (a window of a few system calls remains there).
//
// On success the file on disk is ours, holding `replacement`, and what it replaced held
// `expected`. A change by someone else throws SpikeError::verificationFailed naming the file,
// with their change in place; the caller redoes its edit or gives up. A locked file throws
// SpikeError::foreignFileLocked, a folder there EISDIR; other failures are PlatformError.
//
// `shown`, when given, is set when a write refused for another writer's change had put our bytes
// under the name first (a swap undone, or ours replaced right after it): the other program may
// have read them then, and may still write what it read back, our edit with it.
void writeIfUnchanged(const std::filesystem::path& file, const std::optional<Bytes>& expected,
                      const Bytes& replacement, mode_t newFileMode = 0600, bool* shown = nullptr);

// The file's bytes, or none when no file is there (ENOENT). Other failures are thrown.
std::optional<Bytes> readIfPresent(const std::filesystem::path& file);

} // namespace corvanelle
