#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvanelle {

// A JSON text that does not have the shape a record needs; the message names the member.
class WireFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict reading of JSON records: every member must have its JSON type (a number with a
// fraction, an exponent or beyond 64 bits is not an integer), null counts as absent and is
// allowed only where a member is optional, unknown members are ignored.
namespace wire {

using Json = nlohmann::json;

// The bytes as one JSON object. Throws WireFormatError for anything else, including nesting
// deeper than any record of ours needs (which also keeps hostile input off the stack).
Json parseObject(std::string_view bytes);

// Required members: missing, null or of another type throws WireFormatError.
std::string text(const Json& object, std::string_view key);
std::int64_t integer(const Json& object, std::string_view key);
bool boolean(const Json& object, std::string_view key);
const Json& object(const Json& object, std::string_view key);

// Optional members: missing or null give none; another type throws WireFormatError.
std::optional<std::string> optionalText(const Json& object, std::string_view key);
std::optional<std::int64_t> optionalInteger(const Json& object, std::string_view key);
std::optional<std::vector<std::string>> optionalTexts(const Json& object, std::string_view key);
const Json* optionalObject(const Json& object, std::string_view key);

// A list of texts (required).
std::vector<std::string> texts(const Json& object, std::string_view key);

// Compact JSON; any invalid UTF-8 in a text goes out as U+FFFD instead of failing.
std::string compact(const nlohmann::ordered_json& value);

} // namespace wire

} // namespace corvanelle
