#include "CorvanelleCore/files/GuardedWrite.h"

#include "CorvanelleCore/files/FileChanges.h"
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/files/detail/ReplacementFile.h"

#include <cerrno>

namespace corvanelle {

namespace {

namespace fs = std::filesystem;
using detail::FileIdentity;
using detail::ReplacementFile;

[[noreturn]] void changedByOthers(const fs::path& file) {
    throw SpikeError::verificationFailed(file.filename().string() +
                                         " was changed by another program while we edited it; "
                                         "its change was kept and ours was not written");
}

// Whether the entry at `path` is the file `identity` holding `bytes` (none: nothing is there).
bool holds(const fs::path& path, const std::optional<FileIdentity>& identity,
           const std::optional<Bytes>& bytes) {
    const auto entry = detail::entryAt(path);
    if (!entry || !bytes)
        return !entry && !bytes;
    if (identity && detail::identityOf(*entry) != *identity)
        return false;
    try {
        return FileOps::readFile(path) == *bytes;
    } catch (const PlatformError&) {
        return false; // gone or unreadable meanwhile: not the file that was checked
    }
}

// Whether the entry at `path` is still the file `identity`: a single lstat, for the last look
// right before the swap.
bool stillThere(const fs::path& path, const FileIdentity& identity) {
    const auto entry = detail::entryAt(path);
    return entry && detail::identityOf(*entry) == identity;
}

// Where the file system cannot swap or refuse to replace: a plain rename, right after the last
// comparison.
void renameOver(ReplacementFile& ours, const fs::path& target) {
    FileChanges::rename(ours.path(), target);
    ours.handOver();
}

// Puts our file under the target's name, or throws; `shown` is set from the moment our bytes are
// under the name, also when the swap is undone right after.
void replace(ReplacementFile& ours, const fs::path& target, const std::optional<FileIdentity>& checked,
             const std::optional<Bytes>& expected, bool& shown) {
    // Checked once more now that our file is flushed: a change made meanwhile (most likely
    // while we flushed) is found here, before our file is ever seen under the name.
    if (!holds(target, checked, expected))
        changedByOthers(target);
    if (!expected) {
        bool created = false;
        try {
            created = FileChanges::renameNoReplace(ours.path(), target);
        } catch (const PlatformError& error) {
            if (error.code() == EEXIST)
                changedByOthers(target);
            throw;
        }
        shown = true;
        if (!created)
            return renameOver(ours, target);
        ours.handOver();
        return;
    }
    // The bytes were compared just above; the identity once more at the last moment, so that a
    // rename of theirs seldom lands between this look and the swap.
    if (!checked || !stillThere(target, *checked))
        changedByOthers(target);
    FileChanges::Swap swap = FileChanges::Swap::unsupported;
    try {
        // Until the swap is undone, whoever reads the file reads our bytes, computed from an
        // older read: the file we displaced is checked before anything else happens.
        swap = FileChanges::swapChecked(ours.path(), target, [&](const fs::path& displaced) {
            shown = true;
            return holds(displaced, checked, expected);
        });
    } catch (const PlatformError& error) {
        if (error.code() == ENOENT)
            changedByOthers(target); // removed meanwhile
        throw;
    }
    if (swap == FileChanges::Swap::unsupported)
        return renameOver(ours, target);
    // Undone: our temporary path, dropped on the way out, holds ours or their older file.
    if (swap == FileChanges::Swap::undone)
        changedByOthers(target);
    // A displaced file that a power loss brings back is our stale temporary: no flush needed.
    FileChanges::removeTemporary(ours.path());
    ours.handOver();
}

} // namespace

std::optional<Bytes> readIfPresent(const fs::path& file) {
    try {
        return FileOps::readFile(file);
    } catch (const PlatformError& error) {
        if (error.code() == ENOENT)
            return std::nullopt;
        throw;
    }
}

void writeIfUnchanged(const fs::path& file, const std::optional<Bytes>& expected, const Bytes& replacement,
                      mode_t newFileMode, bool* shown) {
    bool oursShown = false;
    try {
        FileOps::coordinateWriting(file, [&](const fs::path& target) {
            const detail::WriteTarget how = detail::inspectWriteTarget(target, newFileMode);
            // The file the edit must replace: what is there now, if it still holds what was read.
            std::optional<FileIdentity> checked;
            if (how.entry)
                checked = detail::identityOf(*how.entry);
            if (!holds(target, checked, expected))
                changedByOthers(target);

            ReplacementFile ours(target, how, replacement);
            replace(ours, target, checked, expected, oursShown);

            // The after-check: the file under the name is ours, with our bytes. One that replaced
            // ours since is someone else's newer change, kept; the caller redoes its edit on it.
            if (!holds(target, ours.identity(), replacement))
                changedByOthers(target);
        });
    } catch (const SpikeError& error) {
        if (shown && oursShown && error.kind() == SpikeError::Kind::verificationFailed)
            *shown = true;
        throw;
    }
}

} // namespace corvanelle
