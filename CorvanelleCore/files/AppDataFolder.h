#pragma once

#include <filesystem>
#include <string_view>

namespace corvanelle {

// The current user's home folder: $HOME when it is an absolute path, else the password
// database's entry, else the empty path.
std::filesystem::path homeDirectory();

// The per-user folder where a program keeps its own data: $XDG_DATA_HOME/<name> when that
// variable holds an absolute path, else <home>/.local/share/<name>. Read afresh on every call.
std::filesystem::path appDataFolder(std::string_view name);

} // namespace corvanelle
