/*
 * Stores file-system paths in JSON records so that any byte sequence survives a round trip. write
 * adds a hexadecimal copy only when the path is not valid UTF-8. Both readers look for that copy
 * first and fall back to the plain text member when it is absent.
 */
#include "CorvanelleCore/files/PathField.h"

#include "CorvanelleCore/util/HexDigits.h"
#include "CorvanelleCore/util/JsonFields.h"
#include "CorvanelleCore/util/TextEncoding.h"

namespace corvanelle::PathField {

namespace {

std::string bytesKey(const std::string& key) {
    return key + "Bytes";
}

std::string hexOf(std::string_view bytes) {
    // Each byte becomes two lower-case digits, high nibble first: byte 0xC3 gives "c3". The
    // unsigned casts keep bytes above 0x7F from being shifted as negative values.
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        hex += digits[static_cast<unsigned char>(byte) >> 4];
        hex += digits[static_cast<unsigned char>(byte) & 0x0F];
    }
    return hex;
}

std::optional<std::string> exactBytes(const nlohmann::json& object, const std::string& key) {
    const auto hex = JsonFields::optionalText(object, bytesKey(key));
    // No "Bytes" member means the path was valid UTF-8 when written, so the caller reads the plain
    // member instead.
    if (!hex)
        return std::nullopt;
    // An odd digit count cannot be whole bytes, and the loop below consumes digits in pairs.
    if (hex->size() % 2 != 0)
        JsonFields::invalid(bytesKey(key), "is not hexadecimal bytes");
    std::string bytes;
    bytes.reserve(hex->size() / 2);
    for (std::size_t i = 0; i < hex->size(); i += 2) {
        const int high = hexDigitValue((*hex)[i]);
        const int low = hexDigitValue((*hex)[i + 1]);
        if (high < 0 || low < 0)
            JsonFields::invalid(bytesKey(key), "is not hexadecimal bytes");
        // The two digits of a pair combine high first: "c3" gives 12 * 16 + 3 = 195.
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

} // namespace

void write(nlohmann::json& object, const std::string& key, const std::string& path) {
    if (isValidUtf8(path)) {
        object[key] = path;
        return;
    }
    // The repaired text is only for people reading the file; both readers ignore it whenever the
    // hexadecimal member is present.
    object[key] = repairUtf8(path);
    object[bytesKey(key)] = hexOf(path);
}

std::string read(const nlohmann::json& object, const std::string& key) {
    if (auto bytes = exactBytes(object, key))
        return *std::move(bytes);
    return JsonFields::text(object, key);
}

std::optional<std::string> readOptional(const nlohmann::json& object, const std::string& key) {
    if (auto bytes = exactBytes(object, key))
        return bytes;
    return JsonFields::optionalText(object, key);
}

} // namespace corvanelle::PathField
