// Linux answers for Mail's process queries: Mail's running instances are the current user's
// processes named "Mail" under /proc, and there is no iCloud document status tool.
#include "CorvanelleCore/files/DirectoryListing.h"
#include "CorvanelleCore/store/MailProcess.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace corvanelle::MailProcess {

namespace {

std::optional<std::int32_t> processId(const std::string& name) {
    std::int32_t id = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    if (error != std::errc() || end != name.data() + name.size() || id <= 0)
        return std::nullopt;
    return id;
}

// The real uid on the "Uid:" line of /proc/<pid>/status; none when the process is gone.
std::optional<uid_t> realUid(const std::filesystem::path& process) {
    std::ifstream status(process / "status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Uid:", 0) == 0) {
            std::istringstream fields(line.substr(4));
            unsigned long uid = 0;
            if (fields >> uid)
                return static_cast<uid_t>(uid);
            return std::nullopt;
        }
    return std::nullopt;
}

} // namespace

std::vector<std::int32_t> userProcessIds(std::string_view exactName) {
    std::vector<std::int32_t> ids;
    std::vector<std::string> entries;
    try {
        entries = listEntryNames("/proc");
    } catch (...) {
        return ids; // no /proc: no answer
    }
    const uid_t me = ::getuid();
    for (const std::string& entry : entries) {
        const auto id = processId(entry);
        if (!id)
            continue;
        const std::filesystem::path process = std::filesystem::path("/proc") / entry;
        std::string comm;
        // Processes come and go while we look; one that vanished simply does not match.
        if (!std::getline(std::ifstream(process / "comm"), comm) || comm != exactName)
            continue;
        if (realUid(process) == me)
            ids.push_back(*id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<std::string> brctlMailStatus() {
    return std::nullopt;
}

} // namespace corvanelle::MailProcess
