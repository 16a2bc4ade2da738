/*
 * Maps each StoreChoice to and from its raw text through one table, so both directions and stream
 * output always agree.
 */
#include "CorvanelleCore/testsig/StoreChoice.h"

#include <array>
#include <utility>

namespace corvanelle {

namespace {

constexpr std::array<std::pair<StoreChoice, std::string_view>, 3> rawValues{{
    {StoreChoice::local, "local"},
    {StoreChoice::icloud, "icloud"},
    {StoreChoice::automatic, "auto"},
}};

} // namespace

std::string_view rawValue(StoreChoice choice) noexcept {
    for (const auto& [value, text] : rawValues)
        if (value == choice)
            return text;
    // An enumerator missing from the table gives an empty view.
    return {};
}

std::optional<StoreChoice> storeChoiceFromRawValue(std::string_view text) noexcept {
    // Matching compares bytes exactly, so "Local" or " auto" gives none.
    for (const auto& [value, raw] : rawValues)
        if (raw == text)
            return value;
    return std::nullopt;
}

std::ostream& operator<<(std::ostream& out, StoreChoice choice) {
    return out << rawValue(choice);
}

} // namespace corvanelle
