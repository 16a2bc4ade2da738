#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

namespace corvanelle {

// A required integer member of a server record. Servers whose JSON library writes every number
// as floating point send 3600.0 for 3600, so an integral number within 64 bits is read as that
// integer; one with a fraction, or beyond 64 bits, is not. Otherwise as JsonFields::integer:
// throws JsonFormatError for a missing, null or non-number member.
std::int64_t wireInteger(const nlohmann::json& object, std::string_view key);

} // namespace corvanelle
