/*
 * Hashes bytes with OpenSSL's one-shot SHA256 and spells the 32-byte digest as 64 lower-case hex
 * digits, high nibble first.
 */
#include "CorvanelleCore/util/Sha256.h"

#include <openssl/sha.h>

namespace corvanelle {

Sha256Digest sha256Digest(std::string_view bytes) {
    Sha256Digest digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return digest;
}

std::string lowerHex(const Sha256Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (std::uint8_t byte : digest) {
        // Byte 0xA7 gives 'a' from 0xA7 >> 4 = 10, then '7' from 0xA7 & 0x0F = 7.
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0F]);
    }
    return hex;
}

std::string sha256Hex(std::string_view bytes) {
    return lowerHex(sha256Digest(bytes));
}

} // namespace corvanelle
