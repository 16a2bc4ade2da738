#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace corvanelle {

// A failed operating-system call: which operation, on which path, and the errno it gave.
// Store access classification and the installer's error mapping read `code()`.
class PlatformError : public std::runtime_error {
public:
    PlatformError(int code, std::string operation, std::filesystem::path path);

    // Builds the error from the current errno.
    static PlatformError fromErrno(std::string operation, std::filesystem::path path);

    int code() const noexcept { return code_; }
    const std::string& operation() const noexcept { return operation_; }
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    int code_;
    std::string operation_;
    std::filesystem::path path_;
};

// The errno carried by a platform error: a PlatformError, or a std::system_error (which includes
// std::filesystem::filesystem_error) of the system or generic category. None for anything else.
std::optional<int> platformErrorCode(const std::exception& error) noexcept;

} // namespace corvanelle
