/*
 * Declares SHA-256 of a byte string, either as the raw 32-byte digest or as lower-case hexadecimal
 * text.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvanelle {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256Digest(std::string_view bytes);

// 64 lower-case hexadecimal characters.
std::string sha256Hex(std::string_view bytes);
std::string lowerHex(const Sha256Digest& digest);

} // namespace corvanelle
