/*
 * Trims code points from both ends of a view while a predicate accepts them, decoding one UTF-8
 * sequence at each end and classifying it with ICU's general categories. The result is a subrange
 * of the input and refers to the caller's storage.
 */
#include "CorvanelleCore/util/TextTrim.h"

#include "CorvanelleCore/util/TextEncoding.h"

#include <cstdint>
#include <unicode/uchar.h>

namespace corvanelle {

namespace {

bool isContinuation(char byte) {
    return (static_cast<std::uint8_t>(byte) & 0xC0) == 0x80;
}

// The code point of a well-formed UTF-8 sequence, or -1.
UChar32 codePoint(std::string_view sequence) {
    if (sequence.empty() || !isValidUtf8(sequence))
        return -1;
    const auto lead = static_cast<std::uint8_t>(sequence[0]);
    if (sequence.size() == 1)
        return lead;
    // The lead keeps its low 7 - size bits: C3 A9 gives (0xC3 & 0x1F) << 6 | 0x29 = 0xE9.
    UChar32 c = lead & (0xFF >> (sequence.size() + 1));
    for (std::size_t i = 1; i < sequence.size(); ++i)
        c = (c << 6) | (static_cast<std::uint8_t>(sequence[i]) & 0x3F);
    return c;
}

std::size_t sequenceLengthAt(std::string_view text, std::size_t i) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    // The length is guessed from the lead alone and capped at the bytes left; codePoint then
    // rejects the slice unless it is one well-formed sequence.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return std::min(length, text.size() - i);
}

template <class Predicate> std::string_view trimmed(std::string_view text, Predicate matches) {
    while (!text.empty()) {
        const std::size_t length = sequenceLengthAt(text, 0);
        const UChar32 c = codePoint(text.substr(0, length));
        if (c < 0 || !matches(c))
            break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        // Backs up over at most three continuation bytes to reach the lead, so the last slice
        // never exceeds four bytes.
        while (start > 0 && text.size() - start < 4 && isContinuation(text[start]))
            --start;
        const UChar32 c = codePoint(text.substr(start));
        if (c < 0 || !matches(c))
            break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

bool isSpaceSeparator(UChar32 c) {
    return u_charType(c) == U_SPACE_SEPARATOR;
}

} // namespace

std::string_view trimWhitespaceAndNewlines(std::string_view text) {
    return trimmed(text, [](UChar32 c) {
        // These characters are Unicode controls (Cc), so the separator types below would not catch
        // them.
        if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
            return true;
        const auto type = u_charType(c);
        return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
    });
}

std::string_view trimSpacesAndTabs(std::string_view text) {
    return trimmed(text, [](UChar32 c) { return c == 0x09 || isSpaceSeparator(c); });
}

} // namespace corvanelle
