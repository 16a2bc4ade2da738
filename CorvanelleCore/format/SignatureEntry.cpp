/*
 * Converts an index item dictionary into a SignatureEntry and back. Both directions use the three
 * key names below, so what is read and what is written agree.
 */
#include "CorvanelleCore/format/SignatureEntry.h"

namespace corvanelle {

namespace {

constexpr const char* isRichKey = "SignatureIsRich";
constexpr const char* nameKey = "SignatureName";
constexpr const char* uniqueIdKey = "SignatureUniqueId";

// "" when the key is missing or its value is not a string.
std::string textOf(const PlistNode& item, const char* key) {
    const auto value = item.find(key);
    return value ? value->string().value_or("") : "";
}

// True only for boolean true, the integer 1 or the real 1.0; any other number, another type or a
// missing key gives false.
bool flagOf(const PlistNode& item, const char* key) {
    const auto value = item.find(key);
    if (!value)
        return false;
    if (const auto flag = value->boolean())
        return *flag;
    if (const auto number = value->integer())
        return *number == PlistInteger(1);
    if (const auto number = value->real())
        return *number == 1.0;
    return false;
}

} // namespace

SignatureEntry SignatureEntry::fromDictionary(const PlistNode& item) {
    return {textOf(item, uniqueIdKey), textOf(item, nameKey), flagOf(item, isRichKey)};
}

std::string SignatureEntry::uniqueIdOf(const PlistNode& item) {
    return textOf(item, uniqueIdKey);
}

// The keys are set in the same order as xmlSnippet writes them.
Plist SignatureEntry::dictionary() const {
    Plist item = Plist::emptyDict();
    item.set(isRichKey, Plist::fromBool(isRich));
    item.set(nameKey, Plist::fromString(name));
    item.set(uniqueIdKey, Plist::fromString(uniqueId));
    return item;
}

} // namespace corvanelle
