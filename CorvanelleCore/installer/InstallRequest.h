#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvanelle {

// What the caller wants installed.
struct InstallRequest {
    std::string html;
    std::string name; // as Mail shows it; the sync engine passes "Corvanelle"
    std::string checksum;
    std::int64_t version = 0;
    // The address whose Mail account should use the signature; none or empty: no assignment.
    std::optional<std::string> accountEmail;
};

} // namespace corvanelle
