#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanelle {

// What the computer reports after a sync.
struct ReportBody {
    std::string helperVersion;
    std::optional<std::string> osVersion;         // key left out when absent
    std::optional<std::int64_t> installedVersion; // written as null when absent
    std::optional<std::string> installedChecksum; // written as null when absent
    bool repaired = false;
    std::vector<std::string> errors;

    // Members in the order above, with the omissions and nulls noted there.
    nlohmann::ordered_json toJson() const;
    // Strict, but the three optional members may be missing or null. Throws JsonFormatError.
    static ReportBody fromJson(const nlohmann::json& object);
    static ReportBody decode(std::string_view bytes);

    friend bool operator==(const ReportBody&, const ReportBody&) = default;
};

} // namespace corvanelle
