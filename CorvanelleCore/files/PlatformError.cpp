/*
 * Builds PlatformError's message from the operation, the path when there is one, and the errno's
 * text. It also recovers an errno from any caught exception.
 */
#include "CorvanelleCore/files/PlatformError.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace corvanelle {

namespace {

std::string describe(int code, const std::string& operation, const std::filesystem::path& path) {
    std::string text = operation;
    // With an empty path the message is just the operation, a colon and strerror's text; otherwise
    // the path follows the operation after one space.
    if (!path.empty())
        text += " " + path.string();
    return text + ": " + std::strerror(code);
}

} // namespace

PlatformError::PlatformError(int code, std::string operation, std::filesystem::path path)
    : std::runtime_error(describe(code, operation, path)), code_(code), operation_(std::move(operation)),
      path_(std::move(path)) {}

PlatformError PlatformError::fromErrno(std::string operation, std::filesystem::path path) {
    // errno is read here, so this must be called straight after the failing call, before anything
    // else can change errno.
    return PlatformError(errno, std::move(operation), std::move(path));
}

std::optional<int> platformErrorCode(const std::exception& error) noexcept {
    if (const auto* platform = dynamic_cast<const PlatformError*>(&error))
        return platform->code();
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        const auto& category = system->code().category();
        // Only these two categories carry errno values; a code from any other category is not
        // taken as one.
        if (category == std::system_category() || category == std::generic_category())
            return system->code().value();
    }
    return std::nullopt;
}

} // namespace corvanelle
