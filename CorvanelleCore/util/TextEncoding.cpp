/*
 * Checks and repairs UTF-8 and widens Latin-1 to UTF-8. isValidUtf8 and repairUtf8 both step
 * through the input with sequenceLength, whose validPrefix count lets repairUtf8 skip each invalid
 * run as one unit.
 */
#include "CorvanelleCore/util/TextEncoding.h"

#include <cstdint>
#include <cstring>

namespace corvanelle {

namespace {

// Length of the well-formed UTF-8 sequence at `i`, or 0 when none starts there.
// Follows the Unicode table of well-formed byte sequences.
std::size_t sequenceLength(std::string_view s, std::size_t i, std::size_t* validPrefix) {
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t lead = byte(i);
    *validPrefix = 0;
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    // Leads 0xC0 and 0xC1 are never valid, since they could only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Only the second byte's range narrows: E0 needs A0..BF (no overlong form), ED 80..9F (no
        // surrogates), F0 90..BF, F4 80..8F (nothing above U+10FFFF).
        if (lead == 0xE0)
            lo = 0xA0;
        if (lead == 0xED)
            hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            lo = 0x90;
        if (lead == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        // A sequence cut off by the end of the input fails as well; validPrefix still counts the
        // continuation bytes already accepted.
        if (i + k >= s.size())
            return 0;
        const std::uint8_t b = byte(i + k);
        const std::uint8_t min = (k == 1) ? lo : 0x80;
        const std::uint8_t max = (k == 1) ? hi : 0xBF;
        if (b < min || b > max)
            return 0;
        *validPrefix = k;
    }
    return length;
}

} // namespace

bool isValidUtf8(std::string_view bytes) {
    std::size_t i = 0, prefix = 0;
    while (i < bytes.size()) {
        // ASCII eight bytes at a time: property lists and signature files are mostly ASCII.
        if (std::uint64_t word = 0; i + sizeof word <= bytes.size()) {
            std::memcpy(&word, bytes.data() + i, sizeof word);
            if ((word & 0x8080808080808080u) == 0) {
                i += sizeof word;
                continue;
            }
        }
        const std::size_t n = sequenceLength(bytes, i, &prefix);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string repairUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0, prefix = 0;
    while (i < bytes.size()) {
        const std::size_t n = sequenceLength(bytes, i, &prefix);
        // For E2 82 41, the lead E2 and its valid 82 give prefix 1, so two bytes become one U+FFFD
        // and 41 is kept.
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            i += prefix + 1; // a maximal invalid subpart becomes one replacement character
            continue;
        }
        out.append(bytes.substr(i, n));
        i += n;
    }
    return out;
}

std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            // 0xE9 becomes C3 A9, from 0xC0 | 3 and 0x80 | 0x29; the reserve covers the two-byte
            // worst case.
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

} // namespace corvanelle
