/*
 * Converts CR LF line ends to LF by copying every byte except a CR that an LF directly follows.
 */
#include "CorvanelleCore/util/LineEnds.h"

namespace corvanelle {

std::string crLfToLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out.push_back(text[i]);
    }
    return out;
}

} // namespace corvanelle
