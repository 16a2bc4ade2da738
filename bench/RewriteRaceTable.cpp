// How often an edit of another program is lost while we write the same file, and how long our
// bytes stand under the file's name when a swap of ours has to be undone.
//
//   RewriteRaceTable [--edits N]      (default 10,000 edits of the other program)
//
// Rows: the other program rewriting at full speed with and without flushing its files (lost
// edits out of N); the moment our swap is undone, forced on every write by a rename of theirs
// at the very moment of our swap; and the floor of that moment, the same three system calls
// (swap, look, swap back) alone. Times in microseconds of wall time. Run by hand; nothing here
// is asserted.
#include "CorvanelleCore/files/FileChanges.h"
#include "CorvanelleCore/files/GuardedWrite.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "tests/support/common/RewriteRace.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"
#include "tests/support/common/TimedExchange.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace corvanelle;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Spread {
    std::size_t count = 0;
    double median = 0, p90 = 0, p99 = 0, max = 0;
};

Spread spreadOf(std::vector<double> values) {
    Spread spread;
    spread.count = values.size();
    if (values.empty())
        return spread;
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
    };
    spread.median = at(0.5);
    spread.p90 = at(0.9);
    spread.p99 = at(0.99);
    spread.max = values.back();
    return spread;
}

void printSpread(const char* what, const Spread& s) {
    std::printf("  %-44s %7zu  %9.1f %9.1f %9.1f %10.1f\n", what, s.count, s.median, s.p90, s.p99, s.max);
}

void raceRow(int edits, bool theyFlush) {
    testing::TempDir dir;
    testing::RewriteRace::Options options;
    options.file = dir.path() / "AllSignatures.plist";
    options.theirEdits = edits;
    options.theyFlush = theyFlush;
    options.limit = std::chrono::minutes(10);
    const Clock::time_point start = Clock::now();
    const auto result = testing::RewriteRace::run(options);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf(
        "other program %s: %d of %d edits lost; ours: %d written, %d refused, %zu swaps undone; %.1f s\n",
        theyFlush ? "flushing each file" : "without flushing", result.lost, result.theirEdits,
        result.ourWrites, result.ourRefusals, result.undoneWindowsUs.size(), seconds);
    printSpread("undone swaps in the race", spreadOf(result.undoneWindowsUs));
}

// Every write of ours meets a rename of theirs at the moment of our swap, so every swap is undone.
std::vector<double> forcedUndoWindows(int writes) {
    testing::TempDir dir;
    const fs::path file = dir.path() / "AllSignatures.plist";
    const fs::path theirs = dir.path() / ".theirs.tmp";
    std::vector<double> windows;
    testing::TimedExchange timed;
    const FileChanges::ExchangeScope timing(timed);
    bool armed = false;
    const FileChanges::Scope atOurSwap([&](const FileChanges::Change& change) {
        if (armed && change.step == FileChanges::Step::exchange) {
            armed = false;
            testing::writeBytes(theirs, "theirs");
            fs::rename(theirs, file);
        }
    });
    for (int i = 0; i < writes; ++i) {
        const Bytes before = "before " + std::to_string(i);
        testing::writeBytes(file, before);
        timed.clear();
        armed = true;
        try {
            writeIfUnchanged(file, before, "ours");
        } catch (const SpikeError&) {
        }
        if (const auto window = timed.undoneAfterUs())
            windows.push_back(*window);
    }
    return windows;
}

// The floor of that moment: swap, one look at what was displaced, swap back, nothing else.
std::vector<double> floorWindows(int rounds) {
    testing::TempDir dir;
    const fs::path a = dir.path() / "AllSignatures.plist";
    const fs::path b = dir.path() / ".ours.tmp";
    testing::writeBytes(a, "theirs");
    testing::writeBytes(b, "ours");
    std::vector<double> windows;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        struct stat info {};
        if (::renameat2(AT_FDCWD, b.c_str(), AT_FDCWD, a.c_str(), RENAME_EXCHANGE) != 0 ||
            ::lstat(b.c_str(), &info) != 0 ||
            ::renameat2(AT_FDCWD, b.c_str(), AT_FDCWD, a.c_str(), RENAME_EXCHANGE) != 0)
            std::abort();
        windows.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return windows;
}

} // namespace

int main(int argc, char** argv) {
    int edits = 10000;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--edits") == 0)
            edits = std::atoi(argv[i + 1]);
    raceRow(edits, true);
    raceRow(edits, false);
    std::printf("\n  %-44s %7s  %9s %9s %9s %10s\n", "our bytes under the name (us)", "count", "median",
                "p90", "p99", "max");
    printSpread("forced: every swap undone", spreadOf(forcedUndoWindows(2000)));
    printSpread("floor: swap, lstat, swap back", spreadOf(floorWindows(2000)));
    return 0;
}
