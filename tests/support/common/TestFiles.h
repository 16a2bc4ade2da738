#pragma once

#include "CorvanelleCore/util/Bytes.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace corvanelle::testing {

// Writes the bytes to the file as they are (created or truncated); throws when it cannot.
void writeBytes(const std::filesystem::path& file, std::string_view bytes);

// Every regular file directly inside the folder: name -> bytes.
std::map<std::string, Bytes> folderBytes(const std::filesystem::path& folder);

} // namespace corvanelle::testing
