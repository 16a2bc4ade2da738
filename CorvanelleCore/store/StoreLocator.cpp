/*
 * Finds and inspects Mail's two signature stores under a home folder. detect lists a store's root
 * and picks the highest version folder that holds a signatures folder. It then counts that
 * folder's files and can read the ids in its AllSignatures.plist. A failed listing becomes a
 * StoreAccess and ends the scan early. activeStore weighs the two resulting StoreInfo records to
 * say which store Mail uses.
 */
#include "CorvanelleCore/store/StoreLocator.h"

#include "CorvanelleCore/files/DirectoryListing.h"
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/format/SignatureIndex.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace corvanelle {

namespace {

bool hasPrefix(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool hasSuffix(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The flags accumulate with ||, so a later name never clears them. A name ending in
// ".mailsignature" and starting with "ubiquitous_" counts toward both tallies.
void readListing(StoreInfo& info, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        info.hasAllSignatures = info.hasAllSignatures || name == "AllSignatures.plist";
        info.hasAccountsMap = info.hasAccountsMap || name == "AccountsMap.plist";
        if (hasSuffix(name, ".mailsignature"))
            ++info.signatureFileCount;
        if (hasPrefix(name, "ubiquitous_"))
            ++info.ubiquitousFileCount;
    }
}

// An index counts only when the signatures folder was listed successfully and named
// AllSignatures.plist.
bool hasIndex(const StoreInfo& info) {
    return info.access == StoreAccess::ok && info.hasAllSignatures;
}

// Callers only reach this with hasAllSignatures set, so a signatures folder exists and the
// dereference holds. Any read or parse failure leaves indexIds unset, meaning unknown, while a
// readable index with no entries gives an empty set. Duplicate unique ids collapse into one.
void readIndexIds(StoreInfo& info) {
    try {
        std::set<std::string> ids;
        for (const SignatureEntry& entry :
             SignatureIndex(FileOps::readFile(*info.allSignaturesURL())).entries())
            ids.insert(entry.uniqueId);
        info.indexIds = std::move(ids);
    } catch (...) {
        // an index that cannot be read or parsed lists no known ids
    }
}

} // namespace

StoreLocator::StoreLocator(std::filesystem::path home) : home_(std::move(home)) {}

std::filesystem::path StoreLocator::localRoot() const {
    return home_ / "Library" / "Mail";
}

std::filesystem::path StoreLocator::icloudRoot() const {
    return home_ / "Library" / "Mobile Documents" / "com~apple~mail" / "Data";
}

std::filesystem::path StoreLocator::root(StoreKind kind) const {
    return kind == StoreKind::local ? localRoot() : icloudRoot();
}

// name has at least two characters, so number is non-empty before front(). "V10" gives 10, "V+3"
// gives 3 and "V-2" gives -2, while "V-", "V+", "V+-3" and "V1a" give none. The digit check
// rejects text that from_chars would read only in part, and from_chars then rejects values beyond
// 64 bits.
std::optional<std::int64_t> StoreLocator::versionNumber(std::string_view name) noexcept {
    if (name.size() < 2 || name.front() != 'V')
        return std::nullopt;
    std::string_view number = name.substr(1);
    // An optional sign, then decimal digits only; from_chars takes a minus sign but no plus sign.
    std::size_t digitsStart = 0;
    if (number.front() == '+')
        number.remove_prefix(1);
    else if (number.front() == '-')
        digitsStart = 1;
    const std::string_view digits = number.substr(std::min(digitsStart, number.size()));
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return value;
}

std::string StoreLocator::versionFolderName(std::int64_t version) {
    return "V" + std::to_string(version);
}

// The path is relative to the store root: V<n>/MailData/Signatures for local and V<n>/Signatures
// for iCloud.
std::filesystem::path StoreLocator::signaturesPath(StoreKind kind, std::int64_t version) {
    const std::filesystem::path folder = versionFolderName(version);
    return kind == StoreKind::local ? folder / "MailData" / "Signatures" : folder / "Signatures";
}

StoreInfo StoreLocator::detect(StoreKind kind, IndexIds ids) const {
    StoreInfo info;
    info.kind = kind;
    info.root = root(kind);

    std::vector<std::string> rootNames;
    try {
        // A root that cannot be listed ends detection with only kind, root and access set.
        rootNames = listEntryNames(info.root);
    } catch (...) {
        info.access = access(std::current_exception());
        return info;
    }

    for (const std::string& name : rootNames)
        if (const auto number = versionNumber(name))
            info.versions.push_back(*number);
    std::sort(info.versions.begin(), info.versions.end());

    // Walks from the highest version down, so with V9 and V10 where only V9 holds a signatures
    // folder, version becomes 9.
    for (auto it = info.versions.rbegin(); it != info.versions.rend(); ++it) {
        const std::filesystem::path candidate = info.root / signaturesPath(kind, *it);
        if (isExistingDirectory(candidate)) {
            info.version = *it;
            info.signaturesDir = candidate;
            break;
        }
    }
    // Without any signatures folder, the highest number is reported, since back() is largest after
    // the sort, and all counts stay zero.
    if (!info.signaturesDir) {
        if (!info.versions.empty())
            info.version = info.versions.back();
        return info;
    }

    try {
        // A signatures folder that exists but cannot be listed sets access and leaves the counts
        // at zero.
        readListing(info, listEntryNames(*info.signaturesDir));
    } catch (...) {
        info.access = access(std::current_exception());
        return info;
    }

    // The modification time is taken whenever the index is listed, but ids are read only when
    // asked for.
    if (info.hasAllSignatures) {
        info.allSignaturesModified = contentModificationTime(*info.allSignaturesURL());
        if (ids == IndexIds::read)
            readIndexIds(info);
    }
    return info;
}

// Both stores are detected before any index is read. Ids are read only when both stores have an
// index, since activeStore compares them only in that case.
StoreLocator::Stores StoreLocator::detectAll() const {
    StoreInfo local = detect(StoreKind::local, IndexIds::skip);
    StoreInfo icloud = detect(StoreKind::icloud, IndexIds::skip);
    if (hasIndex(local) && hasIndex(icloud)) {
        readIndexIds(local);
        readIndexIds(icloud);
    }
    return {std::move(local), std::move(icloud)};
}

// The rules are tried in order and the first match wins. An unreadable local store can only point
// to iCloud, and then unconfirmed. Ubiquitous files locally plus an iCloud index mean iCloud. With
// both indexes, equal id sets mean iCloud; otherwise the newer AllSignatures.plist wins, so an
// iCloud index one second newer gives iCloud.
ActiveStore StoreLocator::activeStore(const StoreInfo& local, const StoreInfo& icloud) {
    const bool localIdx = hasIndex(local);
    const bool icloudIdx = hasIndex(icloud);

    if (local.access == StoreAccess::noPermission) {
        if (icloudIdx)
            return ActiveStore::icloud(
                "iCloud Mail container has AllSignatures.plist; local store unreadable "
                "(no Full Disk Access), so this is not confirmed");
        return ActiveStore::unknown(
            "local store unreadable (no Full Disk Access) and no iCloud signature index");
    }
    if (local.ubiquitousFileCount > 0 && icloudIdx)
        return ActiveStore::icloud(
            "local store has ubiquitous_* files and the iCloud container has an index");
    if (icloudIdx && !localIdx)
        return ActiveStore::icloud("only the iCloud container has AllSignatures.plist");
    if (icloudIdx && localIdx) {
        // Both sets must be present, so an index that could not be parsed falls through to the
        // date comparison.
        if (local.indexIds && icloud.indexIds && *local.indexIds == *icloud.indexIds)
            return ActiveStore::icloud("both stores list the same signatures, so iCloud sync is on");
        // An absent date counts as the most distant past; a tie goes to iCloud.
        const auto distantPast = std::chrono::system_clock::time_point::min();
        if (icloud.allSignaturesModified.value_or(distantPast) >=
            local.allSignaturesModified.value_or(distantPast))
            return ActiveStore::icloud("both stores have an index; the iCloud one is newer");
        return ActiveStore::local("both stores have an index; the local one is newer");
    }
    if (localIdx)
        return ActiveStore::local("only the local store has AllSignatures.plist");
    return ActiveStore::unknown("no AllSignatures.plist in either store");
}

// ENOENT and ENOTDIR mean a folder on the path is absent. Any other code, or an error without a
// platform code, maps to noPermission.
StoreAccess StoreLocator::access(const std::exception& error) noexcept {
    const auto code = platformErrorCode(error);
    if (code && (*code == ENOENT || *code == ENOTDIR))
        return StoreAccess::missing;
    // EACCES and EPERM mean no permission; so does every error we cannot read as "missing".
    return StoreAccess::noPermission;
}

// Rethrowing recovers the exception's type. A null pointer or an exception not derived from
// std::exception gives noPermission.
StoreAccess StoreLocator::access(std::exception_ptr error) noexcept {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return access(e);
    } catch (...) {
    }
    return StoreAccess::noPermission;
}

} // namespace corvanelle
