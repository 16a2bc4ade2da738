/*
 * Converts StoreKind to and from its raw text through one two-entry table shared by printing, JSON
 * conversion and parsing, so every form spells the kinds alike.
 */
#include "CorvanelleCore/store/StoreKind.h"

#include "CorvanelleCore/util/JsonFields.h"
#include "CorvanelleCore/util/RawText.h"

#include <nlohmann/json.hpp>

namespace corvanelle {

namespace {

constexpr RawTexts<StoreKind, 2> texts{{{StoreKind::local, "local"}, {StoreKind::icloud, "icloud"}}};

} // namespace

std::string_view rawValue(StoreKind kind) noexcept {
    return rawTextOf(texts, kind);
}

std::optional<StoreKind> storeKindFromRawValue(std::string_view text) noexcept {
    return valueOfRawText(texts, text);
}

std::ostream& operator<<(std::ostream& out, StoreKind kind) {
    return out << rawValue(kind);
}

void to_json(nlohmann::json& json, StoreKind kind) {
    json = rawValue(kind);
}

void from_json(const nlohmann::json& json, StoreKind& kind) {
    const auto parsed = storeKindFromRawValue(jsonText(json));
    if (!parsed)
        throwNotARawText(json, "store", "\"local\" or \"icloud\"");
    kind = *parsed;
}

// A required record member goes through JsonFields::parsedText with storeKindFromRawValue as the
// parser, rather than through from_json, so its failure names the two accepted texts.
StoreKind storeKindMember(const nlohmann::json& object, std::string_view key) {
    return JsonFields::parsedText(object, key, storeKindFromRawValue, "\"local\" or \"icloud\"");
}

} // namespace corvanelle
