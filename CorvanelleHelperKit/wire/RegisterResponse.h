#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace corvanelle {

// The server's answer to a registration: who this computer now is and how to talk to it.
struct RegisterResponse {
    struct Person {
        std::string name;
        std::string email;
        friend bool operator==(const Person&, const Person&) = default;
    };
    struct Org {
        std::string name;
        friend bool operator==(const Org&, const Org&) = default;
    };

    std::string deviceId;
    std::string deviceToken; // never holds CR, LF or NUL once decoded
    Person person;
    Org org;
    std::int64_t pollIntervalSeconds = 0; // at most a week once decoded

    nlohmann::ordered_json toJson() const;
    // Strict: throws JsonFormatError.
    static RegisterResponse fromJson(const nlohmann::json& object);
    static RegisterResponse decode(std::string_view bytes);

    friend bool operator==(const RegisterResponse&, const RegisterResponse&) = default;
};

} // namespace corvanelle
