#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace corvanelle {

// A property-list integer: any signed 64-bit value, or an unsigned one above the signed range.
// Both ranges are kept apart so that 2^64 - 1 is never mistaken for -1.
class PlistInteger {
public:
    constexpr PlistInteger(std::int64_t value) noexcept // NOLINT: implicit like a number
        : bits_(static_cast<std::uint64_t>(value)), unsigned_(false) {}

    static constexpr PlistInteger fromUnsigned(std::uint64_t value) noexcept {
        PlistInteger result(0);
        result.bits_ = value;
        result.unsigned_ = value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return result;
    }

    // False for values above the signed 64-bit range.
    constexpr bool fitsSigned() const noexcept { return !unsigned_; }
    constexpr bool isNegative() const noexcept { return !unsigned_ && signedValue() < 0; }
    // Only meaningful when fitsSigned().
    constexpr std::int64_t signedValue() const noexcept { return static_cast<std::int64_t>(bits_); }
    // Only meaningful when !isNegative().
    constexpr std::uint64_t unsignedValue() const noexcept { return bits_; }

    std::string decimal() const { return unsigned_ ? std::to_string(bits_) : std::to_string(signedValue()); }

    friend constexpr bool operator==(const PlistInteger&, const PlistInteger&) = default;

private:
    std::uint64_t bits_;
    bool unsigned_;
};

} // namespace corvanelle
