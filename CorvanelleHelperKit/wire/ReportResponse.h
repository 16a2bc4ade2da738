#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace corvanelle {

// The server's answer to a report.
struct ReportResponse {
    // The signature the server currently publishes.
    struct Current {
        std::int64_t version = 0;
        std::string checksum;
        friend bool operator==(const Current&, const Current&) = default;
    };

    bool ok = false; // decoded, not used
    bool upToDate = false;
    std::optional<Current> current;

    nlohmann::ordered_json toJson() const;
    // Strict: throws JsonFormatError; "current" may be missing or null.
    static ReportResponse fromJson(const nlohmann::json& object);
    static ReportResponse decode(std::string_view bytes);

    friend bool operator==(const ReportResponse&, const ReportResponse&) = default;
};

} // namespace corvanelle
