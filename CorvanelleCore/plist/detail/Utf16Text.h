#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvanelle {

// Binary property lists store non-ASCII strings as UTF-16 code units, which may hold a lone
// surrogate that no UTF-8 text can carry. Such a string is kept as generalized UTF-8 (a lone
// surrogate as its three-byte form, a valid pair always as one four-byte character), which maps
// every code-unit sequence to exactly one byte sequence, and libplist's binary writer turns it
// back into the same code units.

// Appends one code point (a surrogate too, as its three-byte form) in that form.
void appendUtf8(std::string& out, std::uint32_t codePoint);

// The code units of big-endian UTF-16 bytes (an even count) in that form. Never throws but
// std::bad_alloc.
std::string generalizedUtf8FromUtf16(std::string_view bigEndianUnits);

// Whether big-endian UTF-16 bytes hold a surrogate that is not part of a valid pair.
bool hasLoneSurrogate(std::string_view bigEndianUnits) noexcept;

enum class TextForm {
    utf8,          // well-formed UTF-8
    loneSurrogate, // generalized UTF-8 with at least one lone surrogate
    invalid,       // neither: overlong forms, stray bytes, a surrogate pair in two parts
};
TextForm textForm(std::string_view bytes) noexcept;

} // namespace corvanelle
