#pragma once

#include <optional>
#include <ostream>
#include <string_view>

namespace corvanelle {

// The store a caller of the test-signature service asks for, as its raw text.
enum class StoreChoice {
    local,     // "local": Mail's local store
    icloud,    // "icloud": the store in Mail's iCloud container
    automatic, // "auto": the store Mail uses, as StoreLocator::activeStore decides
};

std::string_view rawValue(StoreChoice choice) noexcept;
// None for any text but the three raw values (letter case counts).
std::optional<StoreChoice> storeChoiceFromRawValue(std::string_view text) noexcept;

std::ostream& operator<<(std::ostream& out, StoreChoice choice);

} // namespace corvanelle
