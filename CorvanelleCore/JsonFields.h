#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

// Strict reading of the members of our own JSON records. Every failure is a
// nlohmann::json::exception whose text names the member.
namespace corvanelle::JsonFields {

[[noreturn]] void invalid(const nlohmann::json& where, const std::string& text);

// The member, which must be there.
const nlohmann::json& required(const nlohmann::json& object, const char* key);
std::string requiredText(const nlohmann::json& object, const char* key);
bool requiredBool(const nlohmann::json& object, const char* key);
std::int64_t requiredInt64(const nlohmann::json& object, const char* key);
// An ISO 8601 date-time text in whole seconds.
std::chrono::system_clock::time_point requiredDate(const nlohmann::json& object, const char* key);

// The member, or null when it is missing or JSON null.
const nlohmann::json* optionalValue(const nlohmann::json& object, const char* key);

} // namespace corvanelle::JsonFields
