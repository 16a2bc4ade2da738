#pragma once

#include "CorvanelleCore/platform/FileExchange.h"
#include "CorvanelleCore/util/SeamSlot.h"

#include <filesystem>
#include <functional>
#include <sys/types.h>

// Every change the program makes to a folder's entries, in Mail's store and in our own records,
// passes through here: it is announced to one process-wide hook, made, and made durable by
// flushing the folder that holds the entry, so that a power loss can neither bring back a
// removed entry nor lose a created or renamed one. Errors are PlatformError.
namespace corvanelle::FileChanges {

enum class Step {
    createTemporary, // a new temporary file `other` beside `path`
    flushFile,       // the temporary `other`, which is to replace `path`, flushed to the disk
    rename,          // `other` renamed over `path`
    exchange,        // `other` and `path` swapped in one step
    remove,          // `path` unlinked
    createFolder,    // the folder `path` created
    flushFolder,     // the folder `path`, whose entries just changed, flushed to the disk
    setFlag,         // the immutable flag of `path` set or cleared
    setTime,         // the modification time of `path` set
};

struct Change {
    Step step;
    std::filesystem::path path;
    std::filesystem::path other; // empty where the step has no second path
};

// Runs right before each change is made. Tests count the changes, slow them down, act as
// another writer at that moment, or end the process there. An error it throws ends the
// operation before the change.
using Hook = std::function<void(const Change&)>;

// Installs a hook for the scope's lifetime and puts the previous one back afterwards.
class Scope {
public:
    explicit Scope(Hook hook);

private:
    SeamSlot<Hook>::Scope scope_;
};

// Uses another exchange in place of the platform's for the scope's lifetime (tests: a file
// system that offers none). The exchange must outlive the scope.
class ExchangeScope {
public:
    explicit ExchangeScope(const FileExchange& exchange);

private:
    SeamSlot<const FileExchange*>::Scope scope_;
};

// Tells the hook; for the steps that callers make themselves (creating and flushing a file).
void announce(Step step, const std::filesystem::path& path, const std::filesystem::path& other = {});

// `from` renamed over `to`; failures are PlatformError("replace", to).
void rename(const std::filesystem::path& from, const std::filesystem::path& to);

// The two entries swapped; false (nothing changed, nothing flushed) where the file system
// cannot swap.
bool exchange(const std::filesystem::path& first, const std::filesystem::path& second);

// How a checked swap ended.
enum class Swap {
    unsupported, // the file system cannot swap: nothing changed
    kept,        // `replacement` is under `target`'s name, and what was there at its path
    undone,      // swapped back: the file found there (or a newer one) is under `target`'s name
};

// `replacement` and `target` swapped in one step, then `keep` asked at once about the file that
// was at `target`, which now sits at `replacement`'s path; when it answers false, or throws,
// the swap is undone right there. Until then whoever opens `target` reads the replacement, so
// nothing comes between the two (no flush, no hook): for the hook this is one change, and the
// folder is flushed after it either way. Should another file be renamed over the replacement
// before the swap back, that newer one ends under `target`'s name and the one it superseded at
// `replacement`'s path. A missing entry is PlatformError ENOENT.
Swap swapChecked(const std::filesystem::path& replacement, const std::filesystem::path& target,
                 const std::function<bool(const std::filesystem::path& displaced)>& keep);

// `from` renamed to `to` only while nothing is named `to` (else PlatformError EEXIST); false
// (nothing changed) where the file system cannot check that in the same step.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// The file unlinked; failures are PlatformError("remove", file) (a folder is EISDIR).
void remove(const std::filesystem::path& file);

// Unlinks one of our temporary files without flushing its folder: should a power loss bring it
// back, the next run removes it as a stale temporary file (see TemporaryFiles). Failures are
// PlatformError("remove", file).
void removeTemporary(const std::filesystem::path& file);

// Unlinks the file and ignores every error; true when it was removed.
bool removeQuietly(const std::filesystem::path& file) noexcept;

// Creates the folder and every missing folder above it, each with `mode` (the umask applies).
// An existing folder is fine; something else in the way is an error.
void createFolders(const std::filesystem::path& folder, mode_t mode = 0777);

// Flushes the folder's entries to the disk. A folder that cannot be opened is left alone (there
// is nothing a caller could do about it); a flush that fails is PlatformError("flush folder").
void flushFolder(const std::filesystem::path& folder);

} // namespace corvanelle::FileChanges
