/*
 * Converts big-endian UTF-16 into a generalized UTF-8 that keeps an unpaired surrogate as its own
 * three-byte sequence instead of dropping it. generalizedUtf8FromUtf16 joins valid pairs and
 * encodes every other unit as it stands. hasLoneSurrogate tells whether such an unpaired unit
 * occurs. textForm checks that a byte string is well-formed in this generalized form and reports
 * whether it holds a lone surrogate.
 */
#include "CorvanelleCore/plist/detail/Utf16Text.h"

#include <cstdint>

namespace corvanelle {

namespace {

// Reads UTF-16 unit `index` from two bytes, high byte first; callers keep index below size / 2.
std::uint16_t unitAt(std::string_view bytes, std::size_t index) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[2 * index]) << 8) |
                                      static_cast<unsigned char>(bytes[2 * index + 1]));
}

bool isHigh(std::uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLow(std::uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The code point of the generalized UTF-8 sequence at `at` and its length; length 0 when none
// starts there.
struct Decoded {
    std::uint32_t codePoint = 0;
    std::size_t length = 0;
};
// Decodes one sequence without reading past the text. Leads 0x80 to 0xC1 and above 0xF4 never
// start one, and short or cut-off sequences fail. The minimum check refuses overlong forms: E0 80
// 80 decodes to 0, which is below 0x800. Surrogate values ED A0 80 to ED BF BF pass, which is what
// makes the form generalized.
Decoded decodeAt(std::string_view s, std::size_t at) {
    const auto lead = static_cast<unsigned char>(s[at]);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    std::uint32_t value = 0;
    std::uint32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return {};
    }
    if (s.size() - at < length)
        return {};
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(s[at + k]);
        if ((next & 0xC0) != 0x80)
            return {};
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF)
        return {};
    return {value, length};
}

} // namespace

// Writes one code point as one to four bytes. A surrogate value gets the usual three-byte pattern
// like any other value below 0x10000.
void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string generalizedUtf8FromUtf16(std::string_view bigEndianUnits) {
    // An odd last byte forms no unit and is left out.
    const std::size_t count = bigEndianUnits.size() / 2;
    std::string out;
    out.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t unit = unitAt(bigEndianUnits, i);
        // Only a high unit directly followed by a low one forms a pair. For example, D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes.
        if (isHigh(unit) && i + 1 < count && isLow(unitAt(bigEndianUnits, i + 1))) {
            const std::uint32_t low = unitAt(bigEndianUnits, ++i);
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else {
            // Any other unit, a lone surrogate included, is written as its own value.
            appendUtf8(out, unit);
        }
    }
    return out;
}

bool hasLoneSurrogate(std::string_view bigEndianUnits) noexcept {
    const std::size_t count = bigEndianUnits.size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t unit = unitAt(bigEndianUnits, i);
        // Pairs are stepped over whole. A high unit without a following low, or a low unit without
        // a preceding high, counts as lone.
        if (isHigh(unit) && i + 1 < count && isLow(unitAt(bigEndianUnits, i + 1)))
            ++i;
        else if (isHigh(unit) || isLow(unit))
            return true;
    }
    return false;
}

// Accepts only text that decodes completely in the generalized form. It reports loneSurrogate when
// any surrogate value appears in that text.
TextForm textForm(std::string_view bytes) noexcept {
    bool lone = false;
    bool afterHigh = false;
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded decoded = decodeAt(bytes, at);
        if (decoded.length == 0)
            return TextForm::invalid;
        // A pair written as two three-byte halves would come back as one character.
        if (afterHigh && isLow(decoded.codePoint))
            return TextForm::invalid;
        afterHigh = isHigh(decoded.codePoint);
        lone = lone || afterHigh || isLow(decoded.codePoint);
        at += decoded.length;
    }
    return lone ? TextForm::loneSurrogate : TextForm::utf8;
}

} // namespace corvanelle
