#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <ostream>
#include <string_view>

namespace corvanelle {

// How far a store could be read. Exchanged as its raw text ("ok", "missing", "noPermission").
enum class StoreAccess {
    ok,           // the folders that were needed could be listed
    missing,      // a folder that was needed does not exist
    noPermission, // a folder could not be listed for want of permission, or for an unknown reason
};

std::string_view rawValue(StoreAccess access) noexcept;
std::optional<StoreAccess> storeAccessFromRawValue(std::string_view text) noexcept;

std::ostream& operator<<(std::ostream& out, StoreAccess access);

void to_json(nlohmann::json& json, StoreAccess access);
void from_json(const nlohmann::json& json, StoreAccess& access);

} // namespace corvanelle
