#include "CorvanelleHelperKit/wire/TextCut.h"

#include "CorvanelleCore/util/TextEncoding.h"

#include <limits>
#include <memory>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

namespace corvanelle {

std::string prefixCharacters(std::string_view input, std::size_t count) {
    std::string text = repairUtf8(input);
    if (text.size() <= count)
        return text; // every character takes at least one byte
    if (text.size() > std::size_t(std::numeric_limits<int32_t>::max())) {
        // Beyond ICU's 32-bit offsets: drop the tail at a character start, which keeps the
        // text valid (its first `count` characters lie far before that point anyway).
        text.resize(std::size_t(std::numeric_limits<int32_t>::max()));
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0)
            text.pop_back();
    }

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status), &utext_close);
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status), &ubrk_close);
    if (U_FAILURE(status))
        return std::string(); // ICU could not start: better nothing than a cut inside a character
    ubrk_setUText(breaks.get(), utext.get(), &status);
    if (U_FAILURE(status))
        return std::string();

    int32_t end = ubrk_first(breaks.get());
    for (std::size_t i = 0; i < count; ++i) {
        const int32_t next = ubrk_next(breaks.get());
        if (next == UBRK_DONE)
            break;
        end = next; // a UTF-8 text's native index is its byte offset
    }
    text.resize(std::size_t(end));
    return text;
}

} // namespace corvanelle
