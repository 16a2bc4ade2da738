/*
 * Derives both index file paths from the signatures folder, giving none when detection found no
 * such folder.
 */
#include "CorvanelleCore/store/StoreInfo.h"

namespace corvanelle {

std::optional<std::filesystem::path> StoreInfo::allSignaturesURL() const {
    if (!signaturesDir)
        return std::nullopt;
    return *signaturesDir / "AllSignatures.plist";
}

std::optional<std::filesystem::path> StoreInfo::accountsMapURL() const {
    if (!signaturesDir)
        return std::nullopt;
    return *signaturesDir / "AccountsMap.plist";
}

} // namespace corvanelle
