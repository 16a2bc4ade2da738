#include "CorvanelleCore/files/GuardedWrite.h"

#include "CorvanelleCore/files/FileChanges.h"
#include "CorvanelleCore/files/FileCoordination.h"
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"
#include "tests/support/common/Unprivileged.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace corvanelle;

namespace {

struct GuardedWriteTest : ::testing::Test {
    corvanelle::testing::TempDir dir;
    std::filesystem::path file = dir.path() / "AllSignatures.plist";
};

mode_t modeOf(const std::filesystem::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Another program's atomic write, as Mail makes it: a new file renamed over the old one.
void renameInPlace(const std::filesystem::path& file, const std::optional<Bytes>& bytes) {
    if (!bytes) {
        std::filesystem::remove(file);
        return;
    }
    const auto temporary = file.parent_path() / "their.tmp";
    corvanelle::testing::writeBytes(temporary, *bytes);
    std::filesystem::rename(temporary, file);
}

// A file system without the one-step swap.
struct NoExchange final : FileExchange {
    bool exchange(const std::filesystem::path&, const std::filesystem::path&) const override { return false; }
    bool renameNoReplace(const std::filesystem::path&, const std::filesystem::path&) const override {
        return false;
    }
};

// The real swap, and right after the n-th one another program's rename.
struct ExchangeThenRename final : FileExchange {
    int after = 1;
    std::function<void()> otherWriter;
    mutable int count = 0;
    bool exchange(const std::filesystem::path& a, const std::filesystem::path& b) const override {
        const bool done = systemFileExchange().exchange(a, b);
        if (++count == after)
            otherWriter();
        return done;
    }
    bool renameNoReplace(const std::filesystem::path& a, const std::filesystem::path& b) const override {
        return systemFileExchange().renameNoReplace(a, b);
    }
};

void expectRefused(const std::function<void()>& write) {
    try {
        write();
        ADD_FAILURE() << "the other writer's change was overwritten";
    } catch (const SpikeError& error) {
        EXPECT_EQ(error.kind(), SpikeError::Kind::verificationFailed);
        EXPECT_NE(error.text().find("AllSignatures.plist"), std::string::npos) << error.text();
    }
}

} // namespace

TEST_F(GuardedWriteTest, ReplacesWhileTheFileIsAsRead) {
    FileOps::atomicWriteUncoordinated("old", file, 0644);
    writeIfUnchanged(file, Bytes("old"), "new");
    EXPECT_EQ(FileOps::readFile(file), "new");
    EXPECT_EQ(modeOf(file), 0644u) << "an existing file keeps its mode";
}

TEST_F(GuardedWriteTest, CreatesAMissingFileAtItsMode) {
    writeIfUnchanged(file, std::nullopt, "new");
    EXPECT_EQ(FileOps::readFile(file), "new");
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(GuardedWriteTest, NeverOverwritesAChangeMadeBetweenReadAndWrite) {
    struct Case {
        const char* name;
        std::optional<Bytes> before;
        std::optional<Bytes> otherWriter; // none: the other writer deletes the file
    };
    const Case cases[] = {
        {"changed", Bytes("old"), Bytes("theirs")},
        {"deleted", Bytes("old"), std::nullopt},
        {"created", std::nullopt, Bytes("theirs")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        if (c.before)
            FileOps::atomicWriteUncoordinated(*c.before, file, 0600);
        FileCoordination::Scope otherWriter([&](const std::filesystem::path& target, CoordinationIntent) {
            if (c.otherWriter)
                FileOps::atomicWriteUncoordinated(*c.otherWriter, target, 0600);
            else
                std::filesystem::remove(target);
        });
        try {
            writeIfUnchanged(file, c.before, "ours");
            FAIL() << "the other writer's change was overwritten";
        } catch (const SpikeError& error) {
            EXPECT_EQ(error.kind(), SpikeError::Kind::verificationFailed);
            EXPECT_NE(error.text().find("AllSignatures.plist"), std::string::npos) << error.text();
        }
        EXPECT_EQ(readIfPresent(file), c.otherWriter);
    }
}

// The window that used to lose their change: between our check and our rename, mostly while
// our new file is flushed. Their change lands while we flush, or at the very moment of our
// replacement, where the swap (or the refusal to replace) finds it. Without the swap only the
// first is covered: the plain rename right after the last comparison is the documented window.
TEST_F(GuardedWriteTest, AChangeWhileWeWriteIsNeverOverwritten) {
    struct Case {
        const char* name;
        std::optional<Bytes> before;
        std::optional<Bytes> theirs; // none: they delete the file
    };
    const Case cases[] = {
        {"changed", Bytes("old"), Bytes("theirs")},
        {"deleted", Bytes("old"), std::nullopt},
        {"created", std::nullopt, Bytes("theirs")},
        {"same bytes again", Bytes("old"), Bytes("old")},
    };
    struct Moment {
        const char* name;
        bool swap;
        std::vector<FileChanges::Step> steps; // the first of these on our file
    };
    const Moment moments[] = {
        {"while we flush", true, {FileChanges::Step::flushFile}},
        {"while we flush, no swap on this file system", false, {FileChanges::Step::flushFile}},
        {"as we replace", true, {FileChanges::Step::exchange, FileChanges::Step::rename}},
    };
    NoExchange noExchange;
    for (const Moment& moment : moments) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + moment.name);
            std::filesystem::remove(file);
            if (c.before)
                corvanelle::testing::writeBytes(file, *c.before);
            std::optional<FileChanges::ExchangeScope> plain;
            if (!moment.swap)
                plain.emplace(noExchange);
            bool landed = false;
            const FileChanges::Scope otherWriter([&](const FileChanges::Change& change) {
                if (!landed && change.path == file &&
                    std::find(moment.steps.begin(), moment.steps.end(), change.step) != moment.steps.end()) {
                    landed = true;
                    renameInPlace(file, c.theirs);
                }
            });
            expectRefused([&] { writeIfUnchanged(file, c.before, "ours"); });
            EXPECT_TRUE(landed);
            EXPECT_EQ(readIfPresent(file), c.theirs);
            EXPECT_EQ(corvanelle::testing::folderBytes(dir.path()).size(), c.theirs ? 1u : 0u)
                << "no temporary file stays";
        }
    }
}

TEST_F(GuardedWriteTest, WithoutTheSwapAnUnchangedFileIsStillReplaced) {
    NoExchange noExchange;
    const FileChanges::ExchangeScope plain(noExchange);
    corvanelle::testing::writeBytes(file, "old");
    writeIfUnchanged(file, Bytes("old"), "new");
    writeIfUnchanged(dir.path() / "AccountsMap.plist", std::nullopt, "created");
    EXPECT_EQ(
        corvanelle::testing::folderBytes(dir.path()),
        (std::map<std::string, Bytes>{{"AllSignatures.plist", "new"}, {"AccountsMap.plist", "created"}}));
}

// A rename that lands right after our swap: theirs is newer than ours and stays; ours is
// reported as not written, so the caller redoes its edit on their bytes.
TEST_F(GuardedWriteTest, ARenameRightAfterOurSwapIsKept) {
    corvanelle::testing::writeBytes(file, "old");
    ExchangeThenRename exchange;
    exchange.otherWriter = [&] { renameInPlace(file, Bytes("theirs after ours")); };
    const FileChanges::ExchangeScope scope(exchange);
    expectRefused([&] { writeIfUnchanged(file, Bytes("old"), "ours"); });
    EXPECT_EQ(corvanelle::testing::folderBytes(dir.path()),
              (std::map<std::string, Bytes>{{"AllSignatures.plist", "theirs after ours"}}));
}

// Their change at the moment of our swap makes us swap back; a second rename of theirs in the moment
// between our swap and the swap back is the newest, and it is the one left in place.
TEST_F(GuardedWriteTest, TheSwapBackLeavesTheirNewestFileInPlace) {
    corvanelle::testing::writeBytes(file, "old");
    bool landed = false;
    const FileChanges::Scope atOurSwap([&](const FileChanges::Change& change) {
        if (change.step == FileChanges::Step::exchange && !landed) {
            landed = true;
            renameInPlace(file, Bytes("theirs 1"));
        }
    });
    ExchangeThenRename exchange;
    exchange.otherWriter = [&] { renameInPlace(file, Bytes("theirs 2")); };
    const FileChanges::ExchangeScope scope(exchange);
    expectRefused([&] { writeIfUnchanged(file, Bytes("old"), "ours"); });
    EXPECT_EQ(corvanelle::testing::folderBytes(dir.path()),
              (std::map<std::string, Bytes>{{"AllSignatures.plist", "theirs 2"}}));
}

// Their change lands between our last look and our swap, so that what we displace is not
// what we read; then, at every later moment we pause at (the folder's flush among them), they
// edit once more as Mail does: read the file, change it, rename a new one over it. Each of
// their edits must find the one before: none may read our bytes, computed from the older read.
TEST_F(GuardedWriteTest, AfterTheirChangeAtOurSwapTheirNextEditsNeverReadOurBytes) {
    corvanelle::testing::writeBytes(file, "old\n");
    int theirs = 0;
    std::string expected = "old\n";
    const auto mailEdits = [&] {
        const std::string line = "theirs " + std::to_string(++theirs) + "\n";
        expected += line;
        renameInPlace(file, FileOps::readFile(file) + line);
    };
    const FileChanges::Scope mail([&](const FileChanges::Change& change) {
        if (theirs > 0 || change.step == FileChanges::Step::exchange)
            mailEdits();
    });
    expectRefused([&] { writeIfUnchanged(file, Bytes("old\n"), "old\nours\n"); });
    EXPECT_GE(theirs, 2) << "they edited again after our swap";
    EXPECT_EQ(FileOps::readFile(file), expected);
}

TEST_F(GuardedWriteTest, OnSuccessTheReplacedFileIsGoneAndTheNewOneIsAFreshFile) {
    corvanelle::testing::writeBytes(file, "old");
    ::chmod(file.c_str(), 0640);
    struct stat before {};
    ::stat(file.c_str(), &before);
    writeIfUnchanged(file, Bytes("old"), "new");
    struct stat after {};
    ::stat(file.c_str(), &after);
    EXPECT_NE(before.st_ino, after.st_ino) << "replaced, not written in place";
    EXPECT_EQ(modeOf(file), 0640u);
    EXPECT_EQ(corvanelle::testing::folderBytes(dir.path()),
              (std::map<std::string, Bytes>{{"AllSignatures.plist", "new"}}));
}

// A file that is there but cannot be read is never taken for a missing one: reading it for an
// edit fails with the platform's error, and a guarded write does not replace what it could not
// compare.
TEST_F(GuardedWriteTest, AFileThatCannotBeReadIsNeverReplaced) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string outcome; // of the read, then of the write
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "read error " + std::to_string(EINVAL) + ", refused"},
        {"a file without read permission",
         [&] {
             corvanelle::testing::writeBytes(file, "theirs");
             ::chmod(file.c_str(), 0200);
         },
         "read error " + std::to_string(EACCES) + ", write error " + std::to_string(EACCES)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file);
        c.arrange();
        struct stat before {};
        ASSERT_EQ(::lstat(file.c_str(), &before), 0);
        // Root reads any file: the attempts run in a child bound by file permissions.
        const std::string outcome = corvanelle::testing::runUnprivileged([&] {
            std::string text;
            try {
                readIfPresent(file);
                text = "read";
            } catch (const PlatformError& error) {
                text = "read error " + std::to_string(error.code());
            }
            try {
                writeIfUnchanged(file, std::nullopt, "ours");
                text += ", written";
            } catch (const SpikeError& error) {
                text += error.kind() == SpikeError::Kind::verificationFailed ? ", refused" : ", other error";
            } catch (const PlatformError& error) {
                text += ", write error " + std::to_string(error.code());
            }
            return text;
        });
        EXPECT_EQ(outcome, c.outcome);
        struct stat after {};
        ASSERT_EQ(::lstat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(FileOps::readFile(file), "theirs");
}
