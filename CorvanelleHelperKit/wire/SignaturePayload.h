#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace corvanelle {

// The signature the administrator published, as the server sends it and as "helper.json"
// keeps it.
struct SignaturePayload {
    std::int64_t version = 0;
    std::optional<std::string> publishedAt; // opaque text, never parsed
    std::string checksum;
    std::string html;
    std::string text;
    bool autoRepair = false;
    std::int64_t pollIntervalSeconds = 0; // at most a week once decoded

    // Members in the order above; "publishedAt" left out when absent.
    nlohmann::ordered_json toJson() const;

    // Strict: throws JsonFormatError. The checksum must be usable as a header value (no CR,
    // LF or NUL), since it goes back to the server as the entity tag.
    static SignaturePayload fromJson(const nlohmann::json& object);
    static SignaturePayload decode(std::string_view bytes);

    friend bool operator==(const SignaturePayload&, const SignaturePayload&) = default;
};

} // namespace corvanelle
