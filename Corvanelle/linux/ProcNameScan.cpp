/*
 * Finds the current user's processes of one exact name by listing the numeric entries of a
 * /proc-style folder and reading each process's stat file, plus its status file when the name
 * matches. operator() drives each scan: it lists the ids and consults seen_ from the previous scan
 * to decide which ids need read(). It then rebuilds seen_ from the ids listed now, so ids that are
 * gone drop out. read() fills a Seen with the start time and the match result, and lastReads_
 * counts the files read in the current scan.
 */
#include "Corvanelle/linux/ProcNameScan.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace corvanelle {

namespace {

// Accepts only an entry that is wholly a positive decimal number. For example, "1234" gives 1234,
// while "self", "12a", "0" or a value overflowing int32 give none, so the other entries of /proc
// are skipped.
std::optional<std::int32_t> processId(std::string_view entry) {
    std::int32_t id = 0;
    const auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(), id);
    if (error != std::errc() || end != entry.data() + entry.size() || id <= 0)
        return std::nullopt;
    return id;
}

std::vector<std::int32_t> listedIds(const std::filesystem::path& proc) {
    std::vector<std::int32_t> ids;
    DIR* folder = ::opendir(proc.c_str());
    if (!folder)
        return ids; // no /proc: no answer
    // The ids come in directory order, unsorted; a null from readdir ends the loop whether it
    // means the end or an error.
    while (const dirent* entry = ::readdir(folder))
        if (const auto id = processId(entry->d_name))
            ids.push_back(*id);
    ::closedir(folder);
    return ids;
}

// The whole of a small /proc file; empty when the process has gone.
std::string readSmall(const std::filesystem::path& file) {
    std::string text;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[1024];
    // Reads until end of file or an error other than EINTR; a process that is gone leaves the text
    // empty or partial.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The real uid on the "Uid:" line of a status file.
std::optional<uid_t> realUid(const std::string& status) {
    // The leading newline keeps the match at the start of a line.
    const std::size_t line = status.find("\nUid:");
    if (line == std::string::npos)
        return std::nullopt;
    // Skips the five characters of "\nUid:"; strtoul then skips the whitespace and stops after the
    // first number, the real uid.
    const char* start = status.c_str() + line + 5;
    char* end = nullptr;
    const unsigned long uid = std::strtoul(start, &end, 10);
    // When end equals start, no digits followed, so there is no uid.
    return end == start ? std::nullopt : std::optional<uid_t>(static_cast<uid_t>(uid));
}

} // namespace

ProcNameScan::ProcNameScan(std::string name, std::filesystem::path proc)
    : name_(std::move(name)), proc_(std::move(proc)) {}

bool ProcNameScan::read(std::int32_t pid, Seen& seen) {
    const std::filesystem::path folder = proc_ / std::to_string(pid);
    // The stat read counts even when the file turns out to be empty.
    ++lastReads_;
    const std::string stat = readSmall(folder / "stat");
    // "pid (name) state ..." where the name may hold anything, so it ends at the last ')'.
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    // An empty stat (the process is gone) has no '(' and returns false here.
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    std::string_view rest(stat);
    // rest now begins " state ...", with each field led by one space.
    rest.remove_prefix(close + 1);
    // The start time is field 22; the name was field 2.
    for (int field = 3; field < 22; ++field) {
        // Searching from 1 passes the space that leads rest. Each of the 19 passes (fields 3 to
        // 21) drops one field, leaving rest at the space before field 22.
        const std::size_t next = rest.find(' ', 1);
        if (next == std::string_view::npos)
            return false;
        rest.remove_prefix(next);
    }
    unsigned long long startTime = 0;
    // Drops that space so from_chars starts at the digits.
    rest.remove_prefix(1);
    if (std::from_chars(rest.data(), rest.data() + rest.size(), startTime).ec != std::errc())
        return false;
    seen.startTime = startTime;
    // Byte-exact comparison of everything between the first '(' and the last ')' with name_.
    seen.matches = std::string_view(stat).substr(open + 1, close - open - 1) == name_;
    if (seen.matches) {
        ++lastReads_;
        // Only a name match pays for the second read. A missing status file or Uid line gives
        // none, which never equals getuid(), so the process does not match.
        seen.matches = realUid(readSmall(folder / "status")) == ::getuid();
    }
    return true;
}

std::vector<std::int32_t> ProcNameScan::operator()() {
    // The count covers this scan only.
    lastReads_ = 0;
    const std::vector<std::int32_t> listed = listedIds(proc_);
    std::unordered_map<std::int32_t, Seen> now;
    now.reserve(listed.size());
    std::vector<std::int32_t> matching;
    for (const std::int32_t pid : listed) {
        const auto known = seen_.find(pid);
        // A new id starts from a default Seen: start time 0, not settled, not matching.
        Seen seen = known == seen_.end() ? Seen{} : known->second;
        // An id is read again when it is new, not yet settled, or matching; a settled non-match is
        // carried over unread.
        if (known == seen_.end() || !seen.settled || seen.matches) {
            const unsigned long long before = seen.startTime;
            // A process gone between listing and reading is left out of now, so a later listing
            // treats it as new.
            if (!read(pid, seen))
                continue;
            // Read twice as the same process (a reused id starts afresh).
            seen.settled = known != seen_.end() && seen.startTime == before;
        }
        if (seen.matches)
            matching.push_back(pid);
        now.emplace(pid, seen);
    }
    // Replacing rather than updating seen_ forgets every id not listed this time.
    seen_ = std::move(now);
    // Sorting gives ascending ids despite readdir's arbitrary order.
    std::sort(matching.begin(), matching.end());
    return matching;
}

} // namespace corvanelle
