/*
 * Reads a JSON string as a view into the value's own storage, valid only while that value lives,
 * and builds the error for a rejected raw text.
 */
#include "CorvanelleCore/util/RawText.h"

#include <nlohmann/json.hpp>
#include <string>

namespace corvanelle {

std::string_view jsonText(const nlohmann::json& json) {
    return json.get_ref<const std::string&>();
}

void throwNotARawText(const nlohmann::json& json, std::string_view what, std::string_view accepted) {
    throw nlohmann::json::other_error::create(
        501, std::string(what) + " must be " + std::string(accepted) + ", not " + json.dump(), &json);
}

} // namespace corvanelle
