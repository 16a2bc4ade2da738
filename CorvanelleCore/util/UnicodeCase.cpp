/*
 * Lowercases UTF-8 through an ICU string with the root locale, so the result does not depend on
 * the process's locale.
 */
#include "CorvanelleCore/util/UnicodeCase.h"

#include "CorvanelleCore/util/AsciiCase.h"
#include "CorvanelleCore/util/TextEncoding.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace corvanelle {

std::string unicodeLowercased(std::string_view utf8) {
    // Invalid input stays out of ICU's conversion, which would replace malformed bytes.
    if (!isValidUtf8(utf8))
        return asciiLowercased(utf8);
    std::string lowered;
    icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lowered);
    return lowered;
}

} // namespace corvanelle
