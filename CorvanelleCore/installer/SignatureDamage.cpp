/*
 * Converts each SignatureDamage to its serialised text and back. Both directions use one
 * five-entry table, so they cannot drift apart.
 */
#include "CorvanelleCore/installer/SignatureDamage.h"

#include "CorvanelleCore/util/RawText.h"

namespace corvanelle {

namespace {

constexpr RawTexts<SignatureDamage, 5> texts{{{SignatureDamage::fileMissing, "fileMissing"},
                                              {SignatureDamage::fileChanged, "fileChanged"},
                                              {SignatureDamage::notListed, "notListed"},
                                              {SignatureDamage::unassigned, "unassigned"},
                                              {SignatureDamage::storeChanged, "storeChanged"}}};

} // namespace

std::string_view rawValue(SignatureDamage damage) noexcept {
    return rawTextOf(texts, damage);
}

// The reverse lookup goes through the same table as rawValue, so each text maps back to the case
// it came from.
std::optional<SignatureDamage> signatureDamageFromRawValue(std::string_view text) noexcept {
    return valueOfRawText(texts, text);
}

// Prints the same text rawValue gives, e.g. "notListed".
std::ostream& operator<<(std::ostream& out, SignatureDamage damage) {
    return out << rawValue(damage);
}

} // namespace corvanelle
