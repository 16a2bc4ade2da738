/*
 * Decodes %XX escapes in one left-to-right pass; removingPercentEncoding runs percentDecode and
 * then also rejects a result that is not valid UTF-8.
 */
#include "CorvanelleCore/util/PercentEncoding.h"

#include "CorvanelleCore/util/HexDigits.h"
#include "CorvanelleCore/util/TextEncoding.h"

namespace corvanelle {

std::optional<std::string> percentDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Fewer than two characters follow the '%': for "a%4" at i = 1, 3 - 1 = 2, so the result
        // is none.
        if (text.size() - i < 3)
            return std::nullopt;
        const int high = hexDigitValue(text[i + 1]);
        const int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "%41" gives 4 * 16 + 1 = 65; the decoded byte itself is not checked here.
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

std::optional<std::string> removingPercentEncoding(std::string_view text) {
    auto decoded = percentDecode(text);
    if (!decoded || !isValidUtf8(*decoded))
        return std::nullopt;
    return decoded;
}

} // namespace corvanelle
