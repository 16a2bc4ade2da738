#pragma once

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <ostream>
#include <string_view>

namespace corvanelle {

// Which of Mail's two signature stores. Exchanged as its raw text ("local", "icloud").
enum class StoreKind { local, icloud };

inline constexpr std::array<StoreKind, 2> allStoreKinds{StoreKind::local, StoreKind::icloud};

std::string_view rawValue(StoreKind kind) noexcept;
// None for any text but the two raw values.
std::optional<StoreKind> storeKindFromRawValue(std::string_view text) noexcept;

std::ostream& operator<<(std::ostream& out, StoreKind kind);

void to_json(nlohmann::json& json, StoreKind kind);
// Throws nlohmann::json::exception for anything but one of the two raw texts.
void from_json(const nlohmann::json& json, StoreKind& kind);
// The required member `key` of a JSON record; throws JsonFormatError unless it is one of the
// two raw texts.
StoreKind storeKindMember(const nlohmann::json& object, std::string_view key);

} // namespace corvanelle
