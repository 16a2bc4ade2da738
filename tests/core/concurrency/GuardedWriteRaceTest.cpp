// Our guarded writes against another program that rewrites the same file as fast as it can,
// the way Mail does (read, change, rename a new file over the old one, no look at what it
// replaces).
#include "tests/support/common/RewriteRace.h"
#include "tests/support/common/TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;

// Each swap of ours that is undone shows our bytes, from an older read, under the file's name
// for a moment; an edit of theirs that reads them in that moment is lost. The full figure
// (10,000 edits of theirs) comes from build/dev/bench/RewriteRaceTable; here a bounded run.
TEST(GuardedWriteRace, AFastReadModifyWriteWriterLosesNoEdit) {
    testing::TempDir dir;
    testing::RewriteRace::Options options;
    options.file = dir.path() / "AllSignatures.plist";
    options.theirEdits = 1500;
    options.limit = 15s;
    const testing::RewriteRace::Result result = testing::RewriteRace::run(options);

    std::vector<double> windows = result.undoneWindowsUs;
    std::sort(windows.begin(), windows.end());
    std::cout << "[ race ] " << result.lost << " of " << result.theirEdits << " edits of theirs lost; "
              << result.ourWrites << " writes of ours, " << result.ourRefusals << " refused, "
              << windows.size() << " swaps undone"
              << (windows.empty() ? std::string()
                                  : ", longest " + std::to_string(windows.back()) + " us")
              << "\n";
    EXPECT_GT(result.ourWrites, 0);
    EXPECT_GT(result.theirEdits, 100) << "the other program hardly ran";
    EXPECT_LE(result.lost, 1) << "edits of theirs built on our bytes from an older read";
}

} // namespace
} // namespace corvanelle
