#pragma once

#include "CorvanelleCore/store/StoreAccess.h"
#include "CorvanelleCore/store/StoreKind.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvanelle {

// What StoreLocator::detect found for one store. Every field starts as "nothing found yet".
struct StoreInfo {
    StoreKind kind = StoreKind::local;
    std::filesystem::path root;
    StoreAccess access = StoreAccess::ok;
    // Numbers of every version folder under the root, ascending (duplicates kept).
    std::vector<std::int64_t> versions;
    // The version whose signatures folder is used; without one, the highest version number.
    std::optional<std::int64_t> version;
    std::optional<std::filesystem::path> signaturesDir;
    bool hasAllSignatures = false;
    bool hasAccountsMap = false;
    std::int64_t signatureFileCount = 0;
    std::int64_t ubiquitousFileCount = 0;
    std::optional<std::chrono::system_clock::time_point> allSignaturesModified;
    // Unique ids the index lists, when it could be read and parsed.
    std::optional<std::set<std::string>> indexIds;

    // "AllSignatures.plist" and "AccountsMap.plist" in the signatures folder; none without one.
    std::optional<std::filesystem::path> allSignaturesURL() const;
    std::optional<std::filesystem::path> accountsMapURL() const;
};

} // namespace corvanelle
