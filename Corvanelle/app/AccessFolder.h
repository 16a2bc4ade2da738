#pragma once

#include "CorvanelleCore/store/StoreLocator.h"

#include <filesystem>

namespace corvanelle {

// Where the access to Mail's local store stops: the folder the user has to make readable, and
// the folder a file manager can open to get at it.
struct AccessFolder {
    // The first folder on the way from the home folder down to Mail's signatures folder that
    // refuses to be opened; Mail's folder itself when none refuses.
    std::filesystem::path blocked;
    // The nearest existing folder above `blocked`: an unreadable folder cannot be shown, the one
    // that holds it can.
    std::filesystem::path shown;

    // Never throws; a folder that cannot be checked for another reason is passed over.
    static AccessFolder find(const StoreLocator& locator);

    friend bool operator==(const AccessFolder&, const AccessFolder&) = default;
};

} // namespace corvanelle
