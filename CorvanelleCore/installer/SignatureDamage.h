#pragma once

#include <optional>
#include <ostream>
#include <string_view>

namespace corvanelle {

// What health() found wrong with the installed signature.
enum class SignatureDamage {
    fileMissing,  // the signature file is gone
    fileChanged,  // the file cannot be read or its SHA-256 differs from the record
    notListed,    // the index cannot be read or parsed, or does not list the unique id
    unassigned,   // none of the recorded account keys lists the unique id any more
    storeChanged, // the store now in use has another signatures folder than the record
};

std::string_view rawValue(SignatureDamage damage) noexcept;
std::optional<SignatureDamage> signatureDamageFromRawValue(std::string_view text) noexcept;

std::ostream& operator<<(std::ostream& out, SignatureDamage damage);

} // namespace corvanelle
