#pragma once

#include <filesystem>

namespace corvanelle {

// Copies the user extended attributes ("user.*" on Linux) of the file at `from` onto the open
// file `to`, so that a file replaced by a new one keeps what other programs noted on it. A file
// system without extended attributes has none to copy. Symbolic links are not followed. Throws
// PlatformError naming `from` when an attribute cannot be read or set (the replacement must
// then not go ahead, or the attribute would be lost).
void copyUserAttributes(const std::filesystem::path& from, int to);

} // namespace corvanelle
