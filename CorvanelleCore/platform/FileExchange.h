#pragma once

#include <filesystem>

namespace corvanelle {

// Atomic replacements that check what they replace, where the file system offers them. Both
// paths of one call lie in the same folder. Errors other than "not offered here" are
// PlatformError.
class FileExchange {
public:
    virtual ~FileExchange() = default;

    // Swaps the two entries in one step, so that each name then holds what the other held.
    // False (nothing changed) when the file system cannot swap; a missing entry is ENOENT.
    virtual bool exchange(const std::filesystem::path& first, const std::filesystem::path& second) const = 0;

    // Renames `from` to `to` in one step only while nothing is named `to`: an existing entry
    // there is EEXIST and nothing changes. False (nothing changed) when the file system cannot.
    virtual bool renameNoReplace(const std::filesystem::path& from,
                                 const std::filesystem::path& to) const = 0;
};

// The platform's.
const FileExchange& systemFileExchange();

} // namespace corvanelle
