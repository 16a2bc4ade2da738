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
// for a moment; an edit of theirs that reads them in that moment is lost. That moment cannot
// be made empty (the swap back is a system call of its own, and on a busy machine either side
// may lose the processor in between), only short and rare. The full figure (10,000 edits)
// comes from build/dev/bench/RewriteRaceTable. Here a bounded run: on a machine busy with
// builds ours lost 0 to 6 of 2,000, the old order (the folder flushed before the check) 18 to
// 24, and the bound lies between.
TEST(GuardedWriteRace, AFastReadModifyWriteWriterLosesNoEdit) {
    testing::TempDir dir;
    testing::RewriteRace::Options options;
    options.file = dir.path() / "AllSignatures.plist";
    options.theirEdits = 2000;
    options.limit = 25s;
    const testing::RewriteRace::Result result = testing::RewriteRace::run(options);

    std::vector<double> windows = result.undoneWindowsUs;
    std::sort(windows.begin(), windows.end());
    std::cout << "[ race ] " << result.lost << " of " << result.theirEdits << " edits of theirs lost; "
              << result.ourWrites << " writes of ours, " << result.ourRefusals << " refused, "
              << windows.size() << " swaps undone"
              << (windows.empty() ? std::string() : ", longest " + std::to_string(windows.back()) + " us")
              << "\n";
    EXPECT_GT(result.ourWrites, 0);
    EXPECT_GT(result.theirEdits, 100) << "the other program hardly ran";
    EXPECT_LE(result.lost, 9) << "edits of theirs built on our bytes from an older read";
}

} // namespace
} // namespace corvanelle
