#pragma once

#include <chrono>
#include <filesystem>
#include <vector>

namespace corvanelle::testing {

// A race on one file between our guarded writes and another program that rewrites it the way
// Mail does, as fast as it can: read the file, change it, write a new file and rename it over
// the old one, never looking at what it replaces. The file holds two counters, "theirs <n>"
// and "ours <m>", and each side raises its own and keeps the other's as read. The other
// program knows its last count, so it sees at once when the file it reads lacks one of its
// edits: that edit is lost, for it writes on top of what it read. Only our writes can lose one.
class RewriteRace {
public:
    struct Options {
        std::filesystem::path file;
        int theirEdits = 1000;                  // it stops after this many edits
        bool theyFlush = true;                  // it flushes each new file before the rename
        std::chrono::milliseconds limit{10000}; // both stop by then, however far they got
    };

    struct Result {
        int theirEdits = 0;
        int lost = 0;        // edits of theirs that were missing from a file they read later
        int ourWrites = 0;   // our guarded writes that went through
        int ourRefusals = 0; // ours refused because they had changed the file meanwhile
        // For each of our swaps that was undone: from the start of the swap that put our file
        // under the name to the end of the swap that took it away again, in microseconds.
        std::vector<double> undoneWindowsUs;
    };

    static Result run(const Options& options);
};

} // namespace corvanelle::testing
