#pragma once

#include <filesystem>

namespace corvanelle::testing {

// Whether this process can set and clear the real immutable flag on files in `folder`
// (root with CAP_LINUX_IMMUTABLE on a file system that has flags). Tests that need the real
// flag skip otherwise.
bool immutableFlagUsable(const std::filesystem::path& folder);

} // namespace corvanelle::testing
