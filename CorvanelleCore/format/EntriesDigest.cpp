#include "CorvanelleCore/format/EntriesDigest.h"

#include "CorvanelleCore/plist/PlistDate.h"
#include "CorvanelleCore/util/Sha256.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace corvanelle {

namespace {

constexpr char unitSeparator = '\x1F';
constexpr char recordSeparator = '\x1E';

std::string realText(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    // Keep a real apart from the integer of the same value.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

// Defined for every double and distinct whenever two dates differ in value: a whole or
// fractional second in years 1 to 9999 in ISO 8601 form, anything else (NaN, infinities, far
// beyond the calendar) as its number of seconds.
std::string dateText(double secondsSince2001) {
    if (!(secondsSince2001 >= plistdate::firstIsoSecond && secondsSince2001 < plistdate::endIsoSecond))
        return "date(" + realText(secondsSince2001) + ")";
    std::string text = plistdate::isoText(secondsSince2001);
    // The fraction is exact and its fixed form round-trips, so no two fractions share a text.
    if (const double fraction = secondsSince2001 - std::floor(secondsSince2001); fraction > 0) {
        char digits[400]; // room for the smallest subnormal written out
        const auto end =
            std::to_chars(digits, digits + sizeof digits, fraction, std::chars_format::fixed).ptr;
        text.insert(text.size() - 1, std::string(digits + 1, end)); // ".5" before the "Z"
    }
    return text;
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string valueText(const PlistNode& value, bool nested) {
    switch (value.type()) {
    case PlistType::string:
        return nested ? quoted(*value.string()) : *value.string();
    case PlistType::boolean:
        return *value.boolean() ? "1" : "0";
    case PlistType::integer:
        return value.integer()->decimal();
    case PlistType::real:
        return realText(*value.real());
    case PlistType::date:
        return dateText(*value.date());
    case PlistType::data: {
        static constexpr char hex[] = "0123456789abcdef";
        const Bytes bytes = *value.data();
        std::string text = "<";
        for (const char byte : bytes) {
            text += hex[static_cast<unsigned char>(byte) >> 4];
            text += hex[static_cast<unsigned char>(byte) & 0x0F];
        }
        return text + ">";
    }
    case PlistType::uid:
        return "UID(" + std::to_string(*value.uid()) + ")";
    case PlistType::array: {
        std::string text = "(";
        const char* separator = "";
        for (const PlistNode& element : value.elements()) {
            text += separator + valueText(element, true);
            separator = ", ";
        }
        return text + ")";
    }
    case PlistType::dict: {
        auto entries = value.entries();
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string text = "{";
        for (const auto& [key, member] : entries)
            text += quoted(key) + " = " + valueText(member, true) + "; ";
        return text + "}";
    }
    }
    return {};
}

} // namespace

std::optional<std::string> entryFingerprint(const PlistNode& item, const std::string& excluding) {
    if (const auto id = item.find("SignatureUniqueId"); id && id->string() == excluding)
        return std::nullopt;
    auto entries = item.entries();
    // Code-point order: std::string compares bytes as unsigned, which is code-point order in UTF-8.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            text += unitSeparator;
        text += entries[i].first + "=" + valueText(entries[i].second, false);
    }
    return text;
}

std::string entriesDigest(const SignatureIndex& index, const std::string& excluding) {
    std::string joined;
    bool first = true;
    for (const PlistNode& item : index.items()) {
        const auto fingerprint = entryFingerprint(item, excluding);
        if (!fingerprint)
            continue;
        if (!first)
            joined += recordSeparator;
        joined += *fingerprint;
        first = false;
    }
    return sha256Hex(joined);
}

} // namespace corvanelle
