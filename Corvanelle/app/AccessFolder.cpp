#include "Corvanelle/app/AccessFolder.h"

#include "CorvanelleCore/files/DirectoryListing.h"

namespace corvanelle {

namespace {

// Whether opening `folder` for listing is refused for lack of permission.
bool refused(const std::filesystem::path& folder) {
    try {
        checkListable(folder);
        return false;
    } catch (...) {
        return StoreLocator::access(std::current_exception()) == StoreAccess::noPermission;
    }
}

std::filesystem::path nearestExisting(std::filesystem::path folder) {
    while (folder.has_relative_path() && !isExistingDirectory(folder))
        folder = folder.parent_path();
    return folder;
}

} // namespace

AccessFolder AccessFolder::find(const StoreLocator& locator) {
    const std::filesystem::path home = locator.home();
    // The signatures folder is only known once Mail's folder reads; it may then refuse too.
    const StoreInfo local = locator.detect(StoreKind::local, StoreLocator::IndexIds::skip);
    const std::filesystem::path target = local.signaturesDir.value_or(locator.localRoot());

    std::filesystem::path folder = home;
    std::filesystem::path blocked = locator.localRoot();
    if (refused(folder)) {
        blocked = folder;
    } else {
        for (const auto& part : target.lexically_relative(home)) {
            if (part == "." || part == "..")
                break;
            folder /= part;
            if (refused(folder)) {
                // A folder that cannot even be looked at means the one above it lists but
                // cannot be entered: that one is in the way.
                blocked = isExistingDirectory(folder) ? folder : folder.parent_path();
                break;
            }
        }
    }
    return {blocked, nearestExisting(blocked.parent_path())};
}

} // namespace corvanelle
