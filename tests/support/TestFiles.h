#pragma once

#include <filesystem>
#include <string_view>

namespace corvanelle::testing {

// Writes the bytes to the file as they are (created or truncated); throws when it cannot.
void writeBytes(const std::filesystem::path& file, std::string_view bytes);

} // namespace corvanelle::testing
