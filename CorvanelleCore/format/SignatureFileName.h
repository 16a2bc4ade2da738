#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvanelle {

// A unique id read from Mail's index (or from a record on disk) becomes the name of a file in
// the signatures folder. Only an id that names one plain file there may do so: not empty, no
// "/" and no NUL, and not "." or "..".
bool isSafeUniqueId(std::string_view uniqueId) noexcept;

// uniqueId + ".mailsignature"; none for an id that isSafeUniqueId refuses.
std::optional<std::string> signatureFileName(std::string_view uniqueId);

} // namespace corvanelle
