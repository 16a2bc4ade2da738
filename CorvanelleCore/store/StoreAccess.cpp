/*
 * Converts StoreAccess to and from its raw text through one table, so printing, JSON and parsing
 * all share the same three spellings.
 */
#include "CorvanelleCore/store/StoreAccess.h"

#include "CorvanelleCore/util/RawText.h"

#include <nlohmann/json.hpp>

namespace corvanelle {

namespace {

constexpr RawTexts<StoreAccess, 3> texts{{{StoreAccess::ok, "ok"},
                                          {StoreAccess::missing, "missing"},
                                          {StoreAccess::noPermission, "noPermission"}}};

} // namespace

std::string_view rawValue(StoreAccess access) noexcept {
    return rawTextOf(texts, access);
}

std::optional<StoreAccess> storeAccessFromRawValue(std::string_view text) noexcept {
    return valueOfRawText(texts, text);
}

std::ostream& operator<<(std::ostream& out, StoreAccess access) {
    return out << rawValue(access);
}

void to_json(nlohmann::json& json, StoreAccess access) {
    json = rawValue(access);
}

void from_json(const nlohmann::json& json, StoreAccess& access) {
    const auto parsed = storeAccessFromRawValue(jsonText(json));
    // Any JSON text other than the three spellings throws through throwNotARawText, naming the
    // field "access" and the accepted values.
    if (!parsed)
        throwNotARawText(json, "access", "\"ok\", \"missing\" or \"noPermission\"");
    access = *parsed;
}

} // namespace corvanelle
