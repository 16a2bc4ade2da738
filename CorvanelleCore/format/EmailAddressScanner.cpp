#include "CorvanelleCore/format/EmailAddressScanner.h"

namespace corvanelle {

namespace {

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDomainCharacter(char c) {
    return isLetter(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}
bool isLocalCharacter(char c) {
    return isLetter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '%' || c == '+' ||
           c == '\'' || c == '-';
}

} // namespace

std::optional<std::string_view> firstEmailAddress(std::string_view text) {
    // "@" is in neither class, so every match holds exactly one "@", and matches are found in
    // the order of their "@". For one "@", the match starts where the run of local-part
    // characters before it starts (a later start fails alike), and the greedy domain part
    // backs off from the end of its run to the last dot followed by two letters.
    for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
        std::size_t start = at;
        while (start > 0 && isLocalCharacter(text[start - 1]))
            --start;
        if (start == at)
            continue;
        std::size_t end = at + 1;
        while (end < text.size() && isDomainCharacter(text[end]))
            ++end;
        for (std::size_t dot = end; dot-- > at + 2;) {
            if (text[dot] != '.' || dot + 2 >= end || !isLetter(text[dot + 1]) || !isLetter(text[dot + 2]))
                continue;
            std::size_t last = dot + 1;
            while (last < end && isLetter(text[last]))
                ++last;
            return text.substr(start, last - start);
        }
    }
    return std::nullopt;
}

} // namespace corvanelle
