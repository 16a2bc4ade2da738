/*
 * Checks a unique id before it is turned into a signature file name, so that the name can only
 * stand for one plain file inside the signatures folder.
 */
#include "CorvanelleCore/format/SignatureFileName.h"

namespace corvanelle {

bool isSafeUniqueId(std::string_view uniqueId) noexcept {
    // The view is given an explicit length of two so that it holds both "/" and NUL; built from
    // the literal alone it would end at the NUL.
    return !uniqueId.empty() && uniqueId != "." && uniqueId != ".." &&
           uniqueId.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::optional<std::string> signatureFileName(std::string_view uniqueId) {
    if (!isSafeUniqueId(uniqueId))
        return std::nullopt;
    return std::string(uniqueId) + ".mailsignature";
}

} // namespace corvanelle
