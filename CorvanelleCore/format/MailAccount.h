#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace corvanelle {

// A Mail account as its e-mail address and the account-map keys whose URL holds it.
struct MailAccount {
    std::string email;             // lower case
    std::vector<std::string> keys; // ascending

    friend bool operator==(const MailAccount&, const MailAccount&) = default;
};

} // namespace corvanelle

// Combines the address, the number of keys and each key in order.
template <> struct std::hash<corvanelle::MailAccount> {
    std::size_t operator()(const corvanelle::MailAccount& account) const noexcept {
        std::size_t seed = std::hash<std::string>{}(account.email);
        auto combine = [&seed](std::size_t value) {
            seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        };
        combine(account.keys.size());
        for (const std::string& key : account.keys)
            combine(std::hash<std::string>{}(key));
        return seed;
    }
};
