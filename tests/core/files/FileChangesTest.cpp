/*
 * Tests the FileChanges hook that file operations report to. A FileChanges::Scope installs a
 * callback that sees each Change, a step and a path, as it happens, so a test can record the
 * sequence, check it, or throw to stop it. The tests show four things. Each change to a folder's
 * entries is followed at once by a flush of that folder, and each operation makes the entry
 * changes listed for it. A throwing hook stops a write and leaves no temporary file. swapChecked
 * runs its check right after the exchange and swaps back when the answer is no or the check
 * throws. A further test shows that createFolders makes missing folders and reports the file that
 * stands in the way.
 */
#include "CorvanelleCore/files/FileChanges.h"

#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/GuardedWrite.h"
#include "CorvanelleCore/files/JsonRecordFile.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/TemporaryFiles.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <sys/stat.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using FileChanges::Change;
using FileChanges::Step;

// Every step has a case; the "?" after the switch covers a value outside the enum.
const char* nameOf(Step step) {
    switch (step) {
    case Step::createTemporary:
        return "createTemporary";
    case Step::flushFile:
        return "flushFile";
    case Step::rename:
        return "rename";
    case Step::exchange:
        return "exchange";
    case Step::remove:
        return "remove";
    case Step::createFolder:
        return "createFolder";
    case Step::flushFolder:
        return "flushFolder";
    case Step::setFlag:
        return "setFlag";
    case Step::setTime:
        return "setTime";
    }
    return "?";
}

// Every change to a folder's entries must be followed, before anything else happens, by a
// flush of the folder that holds the entry; only the removal of one of our temporary files may
// go unflushed (the next run removes one that comes back). Returns the offending changes, one
// per line.
std::string unflushedChanges(const std::vector<Change>& changes) {
    std::ostringstream out;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const Step step = changes[i].step;
        // Only these four steps change a folder's entries; flushes, temporary-file creation, flags
        // and times are passed over.
        if (step != Step::rename && step != Step::exchange && step != Step::remove &&
            step != Step::createFolder)
            continue;
        // A name that TemporaryFiles::targetOf accepts marks one of our temporary files, whose
        // removal may go unflushed.
        if (step == Step::remove && TemporaryFiles::targetOf(changes[i].path.filename().string()))
            continue;
        const fs::path folder = changes[i].path.parent_path();
        // The flush must be the very next change and must name the entry's parent. For a rename of
        // Signatures/a, a flush of Signatures passes, a flush of any other folder fails, and a
        // rename that is the last change fails.
        const bool flushed = i + 1 < changes.size() && changes[i + 1].step == Step::flushFolder &&
                             changes[i + 1].path == folder;
        if (!flushed)
            out << nameOf(step) << " " << changes[i].path << " not followed by a flush of " << folder << "\n";
    }
    return out.str();
}

TEST(FileChanges, EveryRenameUnlinkAndNewFolderIsFlushedInItsFolder) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir)> prepare;
        std::function<void(const fs::path& dir)> operation;
        std::vector<Step> mustSee; // entry changes the operation makes, in order
    };
    const Case cases[] = {
        {"atomic write of a new file",
         [](const fs::path&) {},
         [](const fs::path& dir) { FileOps::atomicWrite("new", dir / "a.mailsignature", 0600); },
         {Step::rename}},
        {"atomic write over a file",
         [](const fs::path& dir) { testing::writeBytes(dir / "a", "old"); },
         [](const fs::path& dir) { FileOps::atomicWrite("new", dir / "a", 0600); },
         {Step::rename}},
        {"guarded write over a file",
         [](const fs::path& dir) { testing::writeBytes(dir / "a", "old"); },
         [](const fs::path& dir) { writeIfUnchanged(dir / "a", Bytes("old"), "new"); },
         {Step::exchange, Step::remove}},
        {"guarded write of a new file",
         [](const fs::path&) {},
         [](const fs::path& dir) { writeIfUnchanged(dir / "a", std::nullopt, "new"); },
         {Step::rename}},
        {"coordinated delete",
         [](const fs::path& dir) { testing::writeBytes(dir / "a", "old"); },
         [](const fs::path& dir) { FileOps::coordinatedDelete(dir / "a"); },
         {Step::remove}},
        {"quiet removal",
         [](const fs::path& dir) { testing::writeBytes(dir / "a", "old"); },
         [](const fs::path& dir) { FileOps::removeQuietly(dir / "a"); },
         {Step::remove}},
        {"record saved into missing folders",
         [](const fs::path&) {},
         [](const fs::path& dir) {
             // Both data and Corvanelle are missing, so two createFolder changes, each flushed in
             // its own parent, come before the rename.
             JsonRecordFile::save("{}", dir / "data" / "Corvanelle" / "installed.json");
         },
         {Step::createFolder, Step::createFolder, Step::rename}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir temp;
        const fs::path dir = temp.path() / "Signatures";
        fs::create_directory(dir);
        c.prepare(dir);
        std::vector<Change> changes;
        {
            // The recording Scope is limited to this block, so only the operation's changes land
            // in changes.
            const FileChanges::Scope record([&](const Change& change) { changes.push_back(change); });
            c.operation(dir);
        }
        EXPECT_EQ(unflushedChanges(changes), "");
        std::vector<Step> seen;
        // Flushes and temporary-file creation are dropped, so mustSee lists only the entry
        // changes, in order.
        for (const Change& change : changes)
            if (change.step != Step::flushFolder && change.step != Step::flushFile &&
                change.step != Step::createTemporary)
                seen.push_back(change.step);
        EXPECT_EQ(seen, c.mustSee);
    }
}

TEST(FileChanges, AHookErrorStopsTheChangeAndLeavesNoTemporaryFile) {
    testing::TempDir temp;
    const fs::path file = temp.path() / "AllSignatures.plist";
    testing::writeBytes(file, "old");
    // flushFile and rename are refused inside atomicWrite; exchange is refused inside
    // writeIfUnchanged, the one of the two that swaps.
    for (const Step refused : {Step::flushFile, Step::rename, Step::exchange}) {
        SCOPED_TRACE(nameOf(refused));
        // The hook throws only at the refused step; every earlier step goes through.
        const FileChanges::Scope refuse([&](const Change& change) {
            if (change.step == refused)
                throw std::runtime_error("stopped");
        });
        EXPECT_THROW(refused == Step::exchange ? writeIfUnchanged(file, Bytes("old"), "new")
                                               : FileOps::atomicWrite("new", file, 0600),
                     std::runtime_error);
        // After each refusal the folder holds only the original file with its old bytes: the new
        // temporary file is gone and the old file was never replaced.
        EXPECT_EQ(testing::folderBytes(temp.path()),
                  (std::map<std::string, Bytes>{{"AllSignatures.plist", "old"}}));
    }
}

TEST(FileChanges, CreateFoldersMakesWhatIsMissingAndRefusesAFileInTheWay) {
    testing::TempDir temp;
    const fs::path deep = temp.path() / "a" / "b" / "c";
    // Three levels are missing; the mode given applies to the deepest folder, checked below
    // through the permission bits.
    FileChanges::createFolders(deep, 0700);
    EXPECT_TRUE(fs::is_directory(deep));
    struct stat info {};
    ASSERT_EQ(::stat(deep.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    FileChanges::createFolders(deep); // already there: fine

    testing::writeBytes(temp.path() / "plain", "x");
    try {
        // plain is a regular file, so the error is ENOTDIR and its path is the blocking file, not
        // the full path asked for.
        FileChanges::createFolders(temp.path() / "plain" / "inside");
        FAIL() << "a folder was made below a file";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.code(), ENOTDIR);
        EXPECT_EQ(error.path(), temp.path() / "plain");
    }
}

// The checked swap is one change: the check runs right after the swap, with no hook call and no
// flush in between, and an answer of no (or an error) swaps back at once.
TEST(FileChanges, ASwapIsCheckedAtOnceAndUndoneWhenRefused) {
    struct Case {
        const char* name;
        std::function<bool()> answer;
        std::map<std::string, Bytes> after;
        std::optional<FileChanges::Swap> outcome; // none: the check's error is passed on
    };
    const Case cases[] = {
        {"kept", [] { return true; }, {{"target", "new"}, {"replacement", "old"}}, FileChanges::Swap::kept},
        {"refused",
         [] { return false; },
         {{"target", "old"}, {"replacement", "new"}},
         FileChanges::Swap::undone},
        {"check failed",
         []() -> bool { throw std::runtime_error("check failed"); },
         {{"target", "old"}, {"replacement", "new"}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir temp;
        const fs::path target = temp.path() / "target";
        const fs::path replacement = temp.path() / "replacement";
        testing::writeBytes(target, "old");
        testing::writeBytes(replacement, "new");
        std::vector<std::string> seen;
        const FileChanges::Scope record([&](const Change& change) { seen.push_back(nameOf(change.step)); });
        std::optional<FileChanges::Swap> outcome;
        try {
            // After the exchange, the displaced file sits under the replacement's name, so the
            // check reads "old" under "replacement".
            outcome = FileChanges::swapChecked(replacement, target, [&](const fs::path& displaced) {
                seen.push_back("check " + FileOps::readFile(displaced) + " under " +
                               displaced.filename().string());
                return c.answer();
            });
        } catch (const std::runtime_error& error) {
            // The check's own error reaches the caller unchanged, which leaves outcome empty.
            EXPECT_EQ(std::string(error.what()), "check failed");
        }
        EXPECT_EQ(outcome, c.outcome);
        // All three cases report the same sequence: a swap back after a no or an error is not
        // reported as a change of its own, and a single folder flush follows either way.
        EXPECT_EQ(seen, (std::vector<std::string>{"exchange", "check old under replacement", "flushFolder"}));
        // When the swap is kept, the names hold each other's bytes; when it is undone or fails,
        // each name holds its own bytes again.
        EXPECT_EQ(testing::folderBytes(temp.path()), c.after);
    }
}

} // namespace
} // namespace corvanelle
