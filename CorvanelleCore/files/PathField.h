#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// A file-system path in one of our JSON records, kept byte for byte. JSON texts are UTF-8, but a
// path on Linux is any bytes: a path that is valid UTF-8 is written as it is; any other path is
// written as readable text (each invalid byte as U+FFFD) under the key and, exactly, as
// lower-case hexadecimal bytes under the key + "Bytes", which reading prefers.
namespace corvanelle::PathField {

void write(nlohmann::json& object, const std::string& key, const std::string& path);

// Required and optional forms; a missing, null or mistyped member (or hexadecimal that is not
// whole bytes) throws JsonFormatError naming it.
std::string read(const nlohmann::json& object, const std::string& key);
std::optional<std::string> readOptional(const nlohmann::json& object, const std::string& key);

} // namespace corvanelle::PathField
