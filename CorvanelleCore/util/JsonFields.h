#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvanelle {

// A JSON text that does not have the shape a record needs; the message names the member.
class JsonFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict reading of JSON records: every member must have its JSON type (a number with a
// fraction, an exponent or beyond 64 bits is not an integer), null counts as absent and is
// allowed only where a member is optional, unknown members are ignored.
namespace JsonFields {

using Json = nlohmann::json;

// The bytes as one JSON object. Throws JsonFormatError for anything else, including nesting
// deeper than any record of ours needs (which also keeps hostile input off the stack).
Json parseObject(std::string_view bytes);

// Throws JsonFormatError saying: member "<key>" <problem>.
[[noreturn]] void invalid(std::string_view key, std::string_view problem);

// Required members: missing, null or of another type throws JsonFormatError.
std::string text(const Json& object, std::string_view key);
std::int64_t integer(const Json& object, std::string_view key);
bool boolean(const Json& object, std::string_view key);
const Json& object(const Json& object, std::string_view key);
// A list of texts.
std::vector<std::string> texts(const Json& object, std::string_view key);
// An ISO 8601 date-time text in whole seconds (see parseIso8601).
std::chrono::system_clock::time_point date(const Json& object, std::string_view key);

// A required text that `parse` turns into a value, or into none for a text it refuses; then the
// error says the member is not `expected`.
template <class Parse>
auto parsedText(const Json& object, std::string_view key, Parse&& parse, std::string_view expected) {
    auto value = parse(text(object, key));
    if (!value)
        invalid(key, "is not " + std::string(expected));
    return *std::move(value);
}

// Optional members: missing or null give none; another type throws JsonFormatError.
std::optional<std::string> optionalText(const Json& object, std::string_view key);
std::optional<std::int64_t> optionalInteger(const Json& object, std::string_view key);
std::optional<std::vector<std::string>> optionalTexts(const Json& object, std::string_view key);
const Json* optionalObject(const Json& object, std::string_view key);
std::optional<std::chrono::system_clock::time_point> optionalDate(const Json& object, std::string_view key);

// Compact JSON; any invalid UTF-8 in a text goes out as U+FFFD instead of failing.
std::string compact(const nlohmann::ordered_json& value);

} // namespace JsonFields

} // namespace corvanelle
