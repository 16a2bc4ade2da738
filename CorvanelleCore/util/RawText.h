#pragma once

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <utility>

namespace corvanelle {

// The table of an enumeration exchanged as fixed texts: each case beside its raw text.
template <class E, std::size_t N> using RawTexts = std::array<std::pair<E, std::string_view>, N>;

template <class E, std::size_t N>
constexpr std::string_view rawTextOf(const RawTexts<E, N>& table, E value) noexcept {
    for (const auto& [candidate, text] : table)
        if (candidate == value)
            return text;
    return {};
}

// None for a text that is not in the table (compared exactly, case included).
template <class E, std::size_t N>
constexpr std::optional<E> valueOfRawText(const RawTexts<E, N>& table, std::string_view text) noexcept {
    for (const auto& [candidate, candidateText] : table)
        if (candidateText == text)
            return candidate;
    return std::nullopt;
}

// The text of a JSON string value; throws nlohmann::json::type_error for any other value.
std::string_view jsonText(const nlohmann::json& json);
// Throws the nlohmann::json::other_error that says which texts `what` accepts.
[[noreturn]] void throwNotARawText(const nlohmann::json& json, std::string_view what,
                                   std::string_view accepted);

} // namespace corvanelle
