/*
 * Provides the SpikeService helpers that install and removal share. The constructor sets the
 * system clock, id source, lock environment and cloud status. resolve() picks and checks a store,
 * and excludedNames() and entriesDigest() let a run prove that nothing else changed. saveState()
 * writes the state file both before and after the store is changed.
 */
#include "CorvanelleCore/testsig/SpikeService.h"

#include "CorvanelleCore/files/GuardedWrite.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/files/TemporaryFiles.h"
#include "CorvanelleCore/format/EntriesDigest.h"
#include "CorvanelleCore/format/MailSignatureFile.h"

#include <algorithm>

namespace corvanelle {

SpikeService::SpikeService(StoreLocator locator, std::filesystem::path stateURL, bool mailRunning,
                           std::string mailBuild, std::string fdaHost)
    : locator(std::move(locator)), stateURL(std::move(stateURL)), mailRunning(mailRunning),
      mailBuild(std::move(mailBuild)), fdaHost(std::move(fdaHost)),
      clock([] { return std::chrono::system_clock::now(); }), uuids(newUuid),
      lockEnvironment(FileOps::LockSyncEnvironment::system()), cloudStatus(&systemCloudItemStatus()) {}

// The index is always left out of the snapshot, since every run rewrites it; its other entries are
// checked through entriesDigest instead.
std::set<std::string> SpikeService::excludedNames(const std::string& fileName, bool includeAccountsMap) {
    std::set<std::string> names{fileName, "AllSignatures.plist"};
    if (includeAccountsMap)
        names.insert("AccountsMap.plist");
    return names;
}

bool SpikeService::isByteExactSplice(std::string_view before, std::string_view after) {
    const auto prefix = static_cast<std::size_t>(
        std::mismatch(before.begin(), before.end(), after.begin(), after.end()).first - before.begin());
    // A shorter result cannot be an insertion, and this check keeps after.size() - rest from
    // wrapping below zero.
    if (after.size() < before.size())
        return false;
    const std::size_t rest = before.size() - prefix;
    // For example, with before "ac" and after "abc", prefix is 1 and rest is 1, so the tails "c"
    // and "c" match and the result is true. With "ab" and "ba", prefix is 0 and "ab" differs from
    // "ba", so the result is false.
    return before.substr(prefix) == after.substr(after.size() - rest);
}

StoreInfo SpikeService::resolve(StoreChoice choice) const {
    const StoreInfo local = locator.detect(StoreKind::local);
    const StoreInfo icloud = locator.detect(StoreKind::icloud);
    const StoreInfo* chosen = nullptr;
    switch (choice) {
    case StoreChoice::local:
        chosen = &local;
        break;
    case StoreChoice::icloud:
        chosen = &icloud;
        break;
    case StoreChoice::automatic: {
        const auto kind = StoreLocator::activeStore(local, icloud).kind();
        // When activeStore gives no answer, an unreadable local store is reported as missing Full
        // Disk Access rather than as an undecided choice.
        if (!kind) {
            if (local.access == StoreAccess::noPermission)
                throw SpikeError::fullDiskAccessMissing(local.root.string(), fdaHost);
            throw SpikeError::storeNotFound("could not decide between local and iCloud store; pass --store");
        }
        chosen = *kind == StoreKind::local ? &local : &icloud;
        break;
    }
    }
    // This also applies to an explicit local or iCloud choice, which skips activeStore.
    if (chosen->access == StoreAccess::noPermission)
        throw SpikeError::fullDiskAccessMissing(chosen->root.string(), fdaHost);
    if (!chosen->signaturesDir)
        throw SpikeError::storeNotFound(std::string(rawValue(chosen->kind)) + " store at " +
                                        chosen->root.string());
    return *chosen;
}

std::string SpikeService::entriesDigest(const SignatureIndex& index, const std::string& excluding) {
    return corvanelle::entriesDigest(index, excluding);
}

void SpikeService::saveState(const SpikeState& state) const {
    // Only leftovers beside the state file are cleared; the state file itself is spared.
    TemporaryFiles::removeStale(stateURL.parent_path(), {stateURL.filename().string()});
    state.save(stateURL);
}

bool SpikeService::hasTestMarker(const std::filesystem::path& file) {
    const auto bytes = readIfPresent(file);
    return bytes &&
           MailSignatureFile::parse(*bytes).html.find(MailSignatureFile::marker) != std::string::npos;
}

} // namespace corvanelle
