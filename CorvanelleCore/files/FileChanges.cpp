/*
 * Carries out file-system changes (rename, exchange, remove, folder creation) and makes each one
 * durable by flushing the folder that holds the changed entry. Before each step, announce() passes
 * a Change to the hook taken from hookSlot, if one is set. Exchanges go through the FileExchange
 * in exchangeSlot, or through systemFileExchange() when that slot is empty. Scope and
 * ExchangeScope each build a scope_ member from their slot and value.
 */
#include "CorvanelleCore/files/FileChanges.h"

#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvanelle::FileChanges {

namespace {

using std::filesystem::path;

SeamSlot<Hook> hookSlot;
SeamSlot<const FileExchange*> exchangeSlot;

Hook installedHook() {
    return hookSlot.get();
}

const FileExchange& installedExchange() {
    const FileExchange* replaced = exchangeSlot.get();
    return replaced ? *replaced : systemFileExchange();
}

path folderOf(const path& entry) {
    // A bare name such as "a.txt" has no parent, so the current folder "." is flushed.
    return entry.has_parent_path() ? entry.parent_path() : path(".");
}

} // namespace

Scope::Scope(Hook hook) : scope_(hookSlot, std::move(hook)) {}

ExchangeScope::ExchangeScope(const FileExchange& exchange) : scope_(exchangeSlot, &exchange) {}

void announce(Step step, const path& entry, const path& other) {
    if (const Hook hook = installedHook())
        hook(Change{step, entry, other});
}

void rename(const path& from, const path& to) {
    // The hook sees the destination first and the source second.
    announce(Step::rename, to, from);
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw PlatformError::fromErrno("replace", to);
    flushFolder(folderOf(to));
}

bool exchange(const path& first, const path& second) {
    announce(Step::exchange, second, first);
    if (!installedExchange().exchange(first, second))
        return false;
    flushFolder(folderOf(second));
    return true;
}

Swap swapChecked(const path& replacement, const path& target, const std::function<bool(const path&)>& keep) {
    struct stat ours {};
    // The replacement's device and inode are taken before the swap, because afterwards its name
    // holds the old target; undo compares against them.
    if (::lstat(replacement.c_str(), &ours) != 0)
        throw PlatformError::fromErrno("exchange", target);
    announce(Step::exchange, target, replacement);
    const FileExchange& exchange = installedExchange();
    // No exchange happened, so there is nothing to undo or flush.
    if (!exchange.exchange(replacement, target))
        return Swap::unsupported;
    // Undoes the swap. Should another file have been renamed over ours in the moment between,
    // that one is the newest and goes back under the name at once; the one it superseded is
    // left at `replacement` for the caller to drop.
    const auto undo = [&] {
        exchange.exchange(replacement, target);
        struct stat back {};
        if (::lstat(replacement.c_str(), &back) == 0 &&
            (back.st_dev != ours.st_dev || back.st_ino != ours.st_ino))
            exchange.exchange(replacement, target);
    };
    bool kept = false;
    try {
        // keep inspects the previous target, which now sits at `replacement`.
        kept = keep(replacement);
    } catch (...) {
        undo();
        // The swap is undone and flushed before the exception goes on to the caller.
        flushFolder(folderOf(target));
        throw;
    }
    if (!kept)
        undo();
    flushFolder(folderOf(target));
    return kept ? Swap::kept : Swap::undone;
}

bool renameNoReplace(const path& from, const path& to) {
    announce(Step::rename, to, from);
    if (!installedExchange().renameNoReplace(from, to))
        return false;
    flushFolder(folderOf(to));
    return true;
}

void removeTemporary(const path& file) {
    // Unlike remove(), this does not flush the folder afterwards.
    announce(Step::remove, file);
    if (::unlink(file.c_str()) != 0)
        throw PlatformError::fromErrno("remove", file);
}

void remove(const path& file) {
    removeTemporary(file);
    flushFolder(folderOf(file));
}

bool removeQuietly(const path& file) noexcept {
    try {
        FileChanges::remove(file);
        return true;
    } catch (...) {
        return false; // quiet by contract: whatever stays there, stays
    }
}

void createFolders(const path& folder, mode_t mode) {
    // The missing folders, innermost first.
    std::vector<path> missing;
    // Walks up until it reaches an existing folder: for a/b/c with only a present, missing becomes
    // a/b/c then a/b, and the second loop creates a/b before a/b/c.
    for (path at = folder; !at.empty(); at = at.parent_path()) {
        struct stat info {};
        if (::stat(at.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                throw PlatformError(ENOTDIR, "create folder", at);
            break;
        }
        if (errno != ENOENT && errno != ENOTDIR) // ENOTDIR: a file further up, found next
            throw PlatformError::fromErrno("create folder", at);
        missing.push_back(at);
        // The root is its own parent, so this ends the walk for an absolute path where nothing
        // exists.
        if (at == at.parent_path())
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        announce(Step::createFolder, *it);
        if (::mkdir(it->c_str(), mode) != 0) {
            // Another process may have made it in the meantime.
            struct stat info {};
            if (errno != EEXIST || ::stat(it->c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                throw PlatformError::fromErrno("create folder", *it);
            continue;
        }
        // Flushing the parent makes the new folder's entry durable before the next, inner folder
        // is made.
        flushFolder(folderOf(*it));
    }
}

void flushFolder(const path& folder) {
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened is skipped silently, and nothing is announced for it.
    if (!fd.valid())
        return;
    announce(Step::flushFolder, folder);
    // EINVAL: a file system that has nothing to flush for folders.
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        throw PlatformError::fromErrno("flush folder", folder);
}

} // namespace corvanelle::FileChanges
