/*
 * Folds only the letters 'A' to 'Z' to lowercase and leaves every other byte as it is, so bytes of
 * multi-byte UTF-8 characters are compared unchanged. Lowercasing, equality and search all share
 * the same character fold.
 */
#include "CorvanelleCore/util/AsciiCase.h"

#include <algorithm>

namespace corvanelle {

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(char a, char b) {
    return lower(a) == lower(b);
}

} // namespace

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Texts of different length are never equal, even after folding.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameIgnoringCase);
}

std::size_t findIgnoringAsciiCase(std::string_view text, std::string_view needle, std::size_t from) {
    // A start past the end gives npos; a start equal to the size is allowed.
    if (from > text.size())
        return std::string_view::npos;
    const auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), needle.begin(),
                                needle.end(), sameIgnoringCase);
    // An empty needle matches at from itself: text "abc", needle "" and from 3 give 3. A non-empty
    // needle gives npos when the search reaches the end.
    return it == text.end() && !needle.empty() ? std::string_view::npos
                                               : static_cast<std::size_t>(it - text.begin());
}

} // namespace corvanelle
