/*
 * Names temporary files beside a target, parses those names back, and removes leftovers. A name is
 * "." + up to 200 bytes of the target's name + "." + 12 hexadecimal digits + ".tmp". removeStale
 * matches entries by the cut target name, so every name that nameBeside produces is recognised.
 * removeStaleBeside sweeps each folder once.
 */
#include "CorvanelleCore/files/TemporaryFiles.h"

#include "CorvanelleCore/files/DirectoryListing.h"
#include "CorvanelleCore/files/FileChanges.h"
#include "CorvanelleCore/files/FolderPath.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/util/HexDigits.h"
#include "CorvanelleCore/util/Uuid.h"

#include <algorithm>
#include <sys/stat.h>

namespace corvanelle::TemporaryFiles {

namespace {

constexpr std::size_t targetLength = 200; // bytes of the target's name kept
constexpr std::size_t tagLength = 12;     // hexadecimal digits that make the name unique
constexpr std::string_view suffix = ".tmp";

std::string cut(std::string_view name) {
    return std::string(name.substr(0, targetLength));
}

} // namespace

std::filesystem::path nameBeside(const std::filesystem::path& target) {
    // The tag is newUuid's text from position 24 on, which is the last 12 characters of a
    // 36-character UUID. targetOf accepts a name only if every tag character is a hexadecimal
    // digit.
    const std::string tag = newUuid().substr(36 - tagLength);
    // The cut keeps the name short: a 250-byte target gives 1 + 200 + 1 + 12 + 4 = 218 bytes.
    return target.parent_path() / ("." + cut(target.filename().string()) + "." + tag + std::string(suffix));
}

std::optional<std::string> targetOf(std::string_view name) {
    // "." + target + "." + tag + ".tmp", the target at least one byte long
    if (name.size() < 1 + 1 + 1 + tagLength + suffix.size() || name.front() != '.' || !name.ends_with(suffix))
        return std::nullopt;
    // The shortest accepted name is 19 bytes. For ".a.0123456789ab.tmp", rest is "a.0123456789ab",
    // the tag is its last 12 bytes and the target is "a".
    const std::string_view rest = name.substr(1, name.size() - 1 - suffix.size());
    const std::string_view tag = rest.substr(rest.size() - tagLength);
    if (rest[rest.size() - tagLength - 1] != '.' ||
        !std::all_of(tag.begin(), tag.end(), [](char c) { return hexDigitValue(c) >= 0; }))
        return std::nullopt;
    const std::string_view target = rest.substr(0, rest.size() - tagLength - 1);
    // A longer target cannot come from nameBeside, which cuts the name at 200 bytes.
    if (target.size() > targetLength)
        return std::nullopt;
    return std::string(target);
}

std::vector<std::string> removeStale(const std::filesystem::path& folder,
                                     const std::set<std::string>& targets) {
    // Targets are cut the same way nameBeside cuts them, so a target with a long name still
    // matches its temporary files.
    std::set<std::string> wanted;
    for (const std::string& target : targets)
        wanted.insert(cut(target));
    std::vector<std::string> names;
    try {
        names = listEntryNames(folder);
    } catch (const PlatformError&) {
        // A folder that cannot be listed, such as a missing one, is treated as having nothing to
        // clean.
        return {};
    }
    std::vector<std::string> removed;
    for (const std::string& name : names) {
        const auto target = targetOf(name);
        struct stat info {};
        // Only regular files are removed. lstat does not follow links, so a link or folder with a
        // matching name is left alone.
        if (!target || !wanted.contains(*target) || ::lstat((folder / name).c_str(), &info) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        if (FileChanges::removeQuietly(folder / name))
            removed.push_back(name);
    }
    return removed;
}

void removeStaleBeside(const std::vector<std::filesystem::path>& files,
                       const std::vector<std::filesystem::path>& done) {
    std::vector<std::filesystem::path> cleaned = done;
    for (const std::filesystem::path& file : files) {
        const std::filesystem::path folder = file.parent_path();
        // A folder is skipped if the caller lists it in done or an earlier file here has already
        // swept it.
        if (std::any_of(cleaned.begin(), cleaned.end(),
                        [&](const std::filesystem::path& dir) { return sameFolder(dir, folder); }))
            continue;
        removeStale(folder, {file.filename().string()});
        cleaned.push_back(folder);
    }
}

} // namespace corvanelle::TemporaryFiles
