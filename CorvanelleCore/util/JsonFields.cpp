/*
 * Parses bytes into a single JSON object with a depth limit, then reads members by key with typed
 * accessors. find treats a null member as absent, require turns absence into an error, and the
 * as-helpers check the JSON type. Every failure goes through invalid, which throws JsonFormatError
 * naming the member. Required and optional accessors share the same type checks and differ only in
 * how they treat absence.
 */
#include "CorvanelleCore/util/JsonFields.h"

#include "CorvanelleCore/util/Iso8601.h"

#include <limits>

namespace corvanelle::JsonFields {

namespace {

constexpr int maxDepth = 64;

const Json* find(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    // Null is treated as absent, so a null required member fails and a null optional member gives
    // none.
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

const Json& require(const Json& object, std::string_view key) {
    const Json* value = find(object, key);
    if (!value)
        invalid(key, "is missing or null");
    return *value;
}

std::string asText(const Json& value, std::string_view key) {
    if (!value.is_string())
        invalid(key, "is not a string");
    return value.get<std::string>();
}

std::int64_t asInteger(const Json& value, std::string_view key) {
    // nlohmann stores non-negative integers as unsigned, so both kinds are accepted. 2^63 is
    // unsigned and above the int64 maximum, so it is refused. Numbers with a fraction fail both
    // checks.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::int64_t(value.get<std::uint64_t>());
    // invalid never returns, so the function needs no return after it.
    invalid(key, "is not a 64-bit integer");
}

std::vector<std::string> asTexts(const Json& value, std::string_view key) {
    if (!value.is_array())
        invalid(key, "is not an array");
    std::vector<std::string> result;
    result.reserve(value.size());
    // An element of the wrong type is reported under the array's key, without its position.
    for (const auto& element : value)
        result.push_back(asText(element, key));
    return result;
}

} // namespace

Json parseObject(std::string_view bytes) {
    // The callback sees every value with its depth; refusing a deep one ends the parse there.
    const auto limitDepth = [](int depth, Json::parse_event_t, Json&) {
        // The callback throws JsonFormatError, which is not a Json::exception, so it passes the
        // catch below unchanged.
        if (depth > maxDepth)
            throw JsonFormatError("JSON nested deeper than " + std::to_string(maxDepth) + " levels");
        return true;
    };
    Json value;
    try {
        value = Json::parse(bytes.begin(), bytes.end(), limitDepth);
    } catch (const Json::exception& error) {
        // Parse errors are rewrapped, so callers only have to handle JsonFormatError.
        throw JsonFormatError(std::string("not valid JSON: ") + error.what());
    }
    // Valid JSON that is an array, a string or a number is still refused.
    if (!value.is_object())
        throw JsonFormatError("the JSON text is not an object");
    return value;
}

void invalid(std::string_view key, std::string_view problem) {
    throw JsonFormatError("member \"" + std::string(key) + "\" " + std::string(problem));
}

std::string text(const Json& object, std::string_view key) {
    return asText(require(object, key), key);
}

std::int64_t integer(const Json& object, std::string_view key) {
    return asInteger(require(object, key), key);
}

bool boolean(const Json& object, std::string_view key) {
    const Json& value = require(object, key);
    if (!value.is_boolean())
        invalid(key, "is not a boolean");
    return value.get<bool>();
}

const Json& object(const Json& object, std::string_view key) {
    const Json& value = require(object, key);
    if (!value.is_object())
        invalid(key, "is not an object");
    return value;
}

std::vector<std::string> texts(const Json& object, std::string_view key) {
    return asTexts(require(object, key), key);
}

std::chrono::system_clock::time_point date(const Json& object, std::string_view key) {
    return parsedText(object, key, parseIso8601, "an ISO 8601 date-time");
}

std::optional<std::string> optionalText(const Json& object, std::string_view key) {
    const Json* value = find(object, key);
    // A member that is present but of the wrong type throws instead of giving none.
    return value ? std::optional(asText(*value, key)) : std::nullopt;
}

std::optional<std::int64_t> optionalInteger(const Json& object, std::string_view key) {
    const Json* value = find(object, key);
    return value ? std::optional(asInteger(*value, key)) : std::nullopt;
}

std::optional<std::vector<std::string>> optionalTexts(const Json& object, std::string_view key) {
    const Json* value = find(object, key);
    return value ? std::optional(asTexts(*value, key)) : std::nullopt;
}

const Json* optionalObject(const Json& object, std::string_view key) {
    const Json* value = find(object, key);
    if (value && !value->is_object())
        invalid(key, "is not an object");
    return value;
}

std::optional<std::chrono::system_clock::time_point> optionalDate(const Json& object, std::string_view key) {
    // The member is looked up first, so a null or missing date gives none; date then parses the
    // text.
    return find(object, key) ? std::optional(date(object, key)) : std::nullopt;
}

std::string compact(const nlohmann::ordered_json& value) {
    // Indent -1 gives compact output, and false leaves non-ASCII characters unescaped.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace corvanelle::JsonFields
