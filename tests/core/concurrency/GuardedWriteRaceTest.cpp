// Our guarded write against another program that edits the same file the way Mail does (read,
// change, rename a new file over the old one, no look at what it replaces), its edit scheduled
// at each step of ours. How often a free-running race of the two loses an edit of theirs is a
// figure of bench/ContestedWriteBench (BM_RewriteRace), not a verdict here.
#include "CorvanelleCore/files/FileChanges.h"
#include "CorvanelleCore/files/FileCoordination.h"
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/GuardedWrite.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;

// The file holds two counters; each side raises its own and keeps the other's as read.
struct Counts {
    int theirs = -1;
    int ours = -1;
    bool operator==(const Counts&) const = default;
};

Counts parse(const Bytes& text) {
    Counts counts;
    std::sscanf(text.c_str(), "theirs %d\nours %d\n", &counts.theirs, &counts.ours);
    return counts;
}

Bytes format(Counts counts) {
    return "theirs " + std::to_string(counts.theirs) + "\nours " + std::to_string(counts.ours) + "\n";
}

void PrintTo(const Counts& counts, std::ostream* out) {
    *out << "theirs " << counts.theirs << ", ours " << counts.ours;
}

// The other program. It knows its last count, so it sees when the file it reads lacks one of
// its edits: that edit is lost, for it writes on top of what it read.
struct MailLikeWriter {
    fs::path file;
    int edits = 0;
    int lost = 0;

    void edit() {
        const Counts seen = parse(FileOps::readFile(file));
        lost += std::max(0, edits - seen.theirs);
        const fs::path temporary = file.parent_path() / "their.tmp";
        testing::writeBytes(temporary, format({++edits, seen.ours}));
        fs::rename(temporary, file);
    }
};

// The platform's swap, and right after its first call (before we look at what it displaced)
// an edit of theirs.
struct EditAfterOurSwap final : FileExchange {
    std::function<void()> edit;
    mutable int swaps = 0;
    bool exchange(const fs::path& a, const fs::path& b) const override {
        const bool done = systemFileExchange().exchange(a, b);
        if (++swaps == 1 && edit)
            edit();
        return done;
    }
    bool renameNoReplace(const fs::path& a, const fs::path& b) const override {
        return systemFileExchange().renameNoReplace(a, b);
    }
};

enum class Moment {
    beforeOurRead,
    betweenOurReadAndWrite, // the coordination seam: where another writer gets in on a Mac
    atOurStep,              // right before the first change of `step` that our write makes
    afterOurSwap,           // our file under the name, what it displaced not yet looked at
    afterOurWrite,
};

// One edit of ours (read, raise our counter, guarded write) with one edit of theirs scheduled
// at `moment`, and at `alsoAfterOurSwap` a second one. True when ours was written; `shown` tells
// whether a refused write had our bytes under the name first.
bool race(MailLikeWriter& them, Moment moment, FileChanges::Step step, bool alsoAfterOurSwap, bool& shown) {
    const auto edit = [&](bool due) {
        if (due && them.edits == 0)
            them.edit();
    };
    const FileCoordination::Scope coordination(
        [&](const fs::path&, CoordinationIntent) { edit(moment == Moment::betweenOurReadAndWrite); });
    const FileChanges::Scope steps(
        [&](const FileChanges::Change& change) { edit(moment == Moment::atOurStep && change.step == step); });
    EditAfterOurSwap swap;
    swap.edit = [&] {
        edit(moment == Moment::afterOurSwap);
        if (alsoAfterOurSwap)
            them.edit();
    };
    const FileChanges::ExchangeScope exchange(swap);

    edit(moment == Moment::beforeOurRead);
    const Bytes read = FileOps::readFile(them.file);
    bool written = true;
    try {
        writeIfUnchanged(them.file, read, format({parse(read).theirs, parse(read).ours + 1}), 0600, &shown);
    } catch (const SpikeError& error) {
        EXPECT_EQ(error.kind(), SpikeError::Kind::verificationFailed) << error.text();
        written = false;
    }
    edit(moment == Moment::afterOurWrite);
    return written;
}

// Every edit of theirs that lands before our swap makes ours refused and is kept; one that
// lands after it builds on ours and is kept too (ours is then reported refused, so that the
// caller redoes its edit on theirs). The one moment the approach leaves open is the one between
// our swap and its undo: their edit at our swap is displaced by it, and a second edit of theirs
// that reads the file before the undo builds on our bytes and loses the first. That moment is
// as short as two system calls; the row below shows exactly what it costs. A refusal that comes
// once our bytes were under the name says so: the caller then knows that they may have been read.
TEST(GuardedWriteRace, AnEditOfTheirsAtEachStepOfOurWrite) {
    using Step = FileChanges::Step;
    struct Case {
        const char* name;
        Moment moment;
        Step step;
        bool alsoAfterOurSwap;
        bool oursWritten;
        bool shown;  // refused after our bytes were under the name
        Counts file; // what the file holds at the end
        int lost;    // edits of theirs that a later one of theirs did not find
    };
    const Case cases[] = {
        {"before our read", Moment::beforeOurRead, {}, false, true, false, {1, 1}, 0},
        {"between our read and our write",
         Moment::betweenOurReadAndWrite,
         {},
         false,
         false,
         false,
         {1, 0},
         0},
        {"as our new file is created",
         Moment::atOurStep,
         Step::createTemporary,
         false,
         false,
         false,
         {1, 0},
         0},
        {"while our new file is flushed", Moment::atOurStep, Step::flushFile, false, false, false, {1, 0}, 0},
        {"after our last look, before our swap",
         Moment::atOurStep,
         Step::exchange,
         false,
         false,
         true,
         {1, 0},
         0},
        {"right after our swap", Moment::afterOurSwap, {}, false, false, true, {1, 1}, 0},
        {"at the folder's flush after it",
         Moment::atOurStep,
         Step::flushFolder,
         false,
         false,
         true,
         {1, 1},
         0},
        {"as the file we displaced goes", Moment::atOurStep, Step::remove, false, false, true, {1, 1}, 0},
        {"after our write", Moment::afterOurWrite, {}, false, true, false, {1, 1}, 0},
        {"before our swap and before its undo",
         Moment::atOurStep,
         Step::exchange,
         true,
         false,
         true,
         {2, 1},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        MailLikeWriter them{dir.path() / "AllSignatures.plist"};
        testing::writeBytes(them.file, format({0, 0}));
        bool shown = false;
        EXPECT_EQ(race(them, c.moment, c.step, c.alsoAfterOurSwap, shown), c.oursWritten);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(them.edits, c.alsoAfterOurSwap ? 2 : 1) << "their edit did not come at that moment";
        const Counts last = parse(FileOps::readFile(them.file));
        EXPECT_EQ(last, c.file);
        EXPECT_EQ(them.lost + std::max(0, them.edits - last.theirs), c.lost);
        EXPECT_EQ(testing::folderBytes(dir.path()).size(), 1u) << "a temporary file stayed";
    }
}

} // namespace
} // namespace corvanelle
