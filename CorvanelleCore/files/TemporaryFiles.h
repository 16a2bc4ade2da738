#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The names of the temporary files an atomic write creates beside its target, in one place: the
// write makes them, and the next run of an operation that was cut short finds and removes them.
namespace corvanelle::TemporaryFiles {

// A fresh name for a temporary file beside `target`: ".<name>.<12 hexadecimal digits>.tmp", the
// target's name cut to 200 bytes.
std::filesystem::path nameBeside(const std::filesystem::path& target);

// The (cut) name of the file a temporary file stands for; none for any other name.
std::optional<std::string> targetOf(std::string_view name);

// Unlinks the temporary files that a write of one of `targets` left in the folder when it was cut
// short (regular files only) and returns their names. A folder that cannot be listed gives none:
// the operation itself then says what is wrong with it. Never throws but what the FileChanges
// hook throws.
std::vector<std::string> removeStale(const std::filesystem::path& folder,
                                     const std::set<std::string>& targets);

// The same for files that live apart from the folder an operation works in, such as the account
// map, which is the local store's also for a signature in iCloud: what a cut write of each file
// left beside it goes, one folder at a time. Folders in `done` (already cleaned) are skipped.
void removeStaleBeside(const std::vector<std::filesystem::path>& files,
                       const std::vector<std::filesystem::path>& done);

} // namespace corvanelle::TemporaryFiles
