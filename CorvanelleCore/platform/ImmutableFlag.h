#pragma once

#include <filesystem>

namespace corvanelle {

// The user-immutable flag of a file: while it is set the file cannot be written, renamed over
// or deleted. Errors are PlatformError.
class ImmutableFlag {
public:
    virtual ~ImmutableFlag() = default;

    // True only when the flag is set; a file system without flags reads as not set.
    virtual bool isSet(const std::filesystem::path& file) const = 0;
    virtual void set(const std::filesystem::path& file, bool on) const = 0;
};

// The platform's flag.
const ImmutableFlag& systemImmutableFlag();

} // namespace corvanelle
