/*
 * Strict accessors for members of a JSON object. Each checks presence and type and, on a mismatch,
 * calls invalid(), which throws with the offending value attached.
 */
#include "CorvanelleCore/JsonFields.h"

#include "CorvanelleCore/Iso8601.h"

#include <cstdint>

namespace corvanelle::JsonFields {

using nlohmann::json;

void invalid(const json& where, const std::string& text) {
    // Throws with error id 501 and `where` as context, so the message can point at the value that
    // failed.
    throw json::other_error::create(501, text, &where);
}

const json& required(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end())
        invalid(object, std::string("key \"") + key + "\" is missing");
    return *it;
}

std::string requiredText(const json& object, const char* key) {
    const json& value = required(object, key);
    if (!value.is_string())
        invalid(value, std::string("key \"") + key + "\" must be a string");
    return value.get<std::string>();
}

bool requiredBool(const json& object, const char* key) {
    const json& value = required(object, key);
    if (!value.is_boolean())
        invalid(value, std::string("key \"") + key + "\" must be true or false");
    return value.get<bool>();
}

std::int64_t requiredInt64(const json& object, const char* key) {
    const json& value = required(object, key);
    // A number above INT64_MAX is stored unsigned and would wrap in get<std::int64_t>(), so
    // 9223372036854775808 is refused here; 1.5 fails is_number_integer.
    if (!value.is_number_integer() || (value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX))
        invalid(value, std::string("key \"") + key + "\" must be a 64-bit integer");
    return value.get<std::int64_t>();
}

std::chrono::system_clock::time_point requiredDate(const json& object, const char* key) {
    const auto date = parseIso8601(requiredText(object, key));
    if (!date)
        invalid(required(object, key), std::string("key \"") + key + "\" must be an ISO 8601 date-time");
    return *date;
}

const json* optionalValue(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

} // namespace corvanelle::JsonFields
