#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvanelle {

// The current user's processes of one name, looked up under /proc over and over at little cost:
// each look lists the process ids, and only a process not seen before is read (its name, start
// time and owner), once more at the next look (it may have been between fork and exec the first
// time, under its parent's name), and never again while its id stays listed. The processes that
// match are read at every look, so that one whose id is reused by another process is dropped.
class ProcNameScan {
public:
    explicit ProcNameScan(std::string name, std::filesystem::path proc = "/proc");

    // Ids of the current user's (real uid) processes named exactly `name`, ascending.
    std::vector<std::int32_t> operator()();

    // How many process files the last look read (for tests and benchmarks).
    std::size_t lastReads() const { return lastReads_; }

private:
    struct Seen {
        unsigned long long startTime = 0;
        bool settled = false; // read twice: it keeps its name
        bool matches = false;
    };
    // Reads one process; false when it has gone meanwhile.
    bool read(std::int32_t pid, Seen& seen);

    std::string name_;
    std::filesystem::path proc_;
    std::unordered_map<std::int32_t, Seen> seen_;
    std::size_t lastReads_ = 0;
};

} // namespace corvanelle
