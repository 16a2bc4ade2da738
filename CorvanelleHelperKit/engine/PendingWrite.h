#pragma once

#include <optional>
#include <ostream>
#include <string_view>

namespace corvanelle {

// The write into Mail's store that waits for Mail to close. Exchanged as its raw text.
enum class PendingWrite { install, update, repair, assign };

std::string_view rawValue(PendingWrite write) noexcept;
// None for any text but the four raw values.
std::optional<PendingWrite> pendingWriteFromRawValue(std::string_view text) noexcept;

std::ostream& operator<<(std::ostream& out, PendingWrite write);

} // namespace corvanelle
