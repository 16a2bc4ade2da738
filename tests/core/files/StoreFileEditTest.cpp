/*
 * Tests editStoreFile, which edits a store file's bytes with a function and returns the basis the
 * edit was computed from and the written bytes, or nullopt when nothing was written. Scoped hooks
 * play another writer: FileCoordination::Scope calls back with each coordinated target and intent,
 * and FileChanges::Scope calls back at each step of our own write. The tests show three outcomes:
 * the edit redone on top of a concurrent change, skipped when the other writer already made it, or
 * refused with verificationFailed when the file keeps changing.
 */
#include "CorvanelleCore/files/StoreFileEdit.h"

#include "CorvanelleCore/files/FileChanges.h"
#include "CorvanelleCore/files/FileCoordination.h"
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/GuardedWrite.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;

// Appends one line, like an edit that adds our entry; nothing to do when it is there already.
std::optional<Bytes> addOurs(const std::optional<Bytes>& current) {
    // A missing file counts as empty, so a first edit yields just "ours\n". nullopt tells
    // editStoreFile there is nothing to write.
    const Bytes base = current.value_or("");
    if (base.find("ours\n") != Bytes::npos)
        return std::nullopt;
    return base + "ours\n";
}

struct StoreFileEditTest : ::testing::Test {
    testing::TempDir dir;
    fs::path file = dir.path() / "AccountsMap.plist";
};

TEST_F(StoreFileEditTest, WritesTheEditOfTheBytesRead) {
    FileOps::atomicWriteUncoordinated("a\n", file, 0600);
    // The second argument is the bytes the caller last read; here they match the file.
    const StoreFileEdit done = editStoreFile(file, Bytes("a\n"), addOurs);
    EXPECT_EQ(done.basis, Bytes("a\n"));
    EXPECT_EQ(done.written, Bytes("a\nours\n"));
    EXPECT_EQ(FileOps::readFile(file), "a\nours\n");

    // Editing its own output finds the line already there.
    const StoreFileEdit again = editStoreFile(file, Bytes("a\nours\n"), addOurs);
    EXPECT_EQ(again.written, std::nullopt) << "nothing to do: nothing written";
}

TEST_F(StoreFileEditTest, AChangeBetweenReadAndWriteIsKeptAndTheEditRedoneOnIt) {
    FileOps::atomicWriteUncoordinated("a\n", file, 0600);
    int calls = 0;
    // Only the first coordinated access changes the file, so the retry that follows sees a stable
    // file and succeeds.
    FileCoordination::Scope otherWriter([&](const fs::path& target, CoordinationIntent) {
        if (++calls == 1)
            FileOps::atomicWriteUncoordinated("a\ntheirs\n", target, 0600);
    });
    const StoreFileEdit done = editStoreFile(file, Bytes("a\n"), addOurs);
    EXPECT_EQ(FileOps::readFile(file), "a\ntheirs\nours\n");
    EXPECT_EQ(done.basis, Bytes("a\ntheirs\n")) << "the basis is what the written edit was computed from";
}

TEST_F(StoreFileEditTest, AChangeWhileOurFileIsFlushedIsKeptAndTheEditRedoneOnIt) {
    FileOps::atomicWriteUncoordinated("a\n", file, 0600);
    int flushes = 0;
    // On the first flush only, another writer renames new content over the file. Our write must
    // then be refused as based on stale bytes and done again on theirs.
    const FileChanges::Scope slowFlush([&](const FileChanges::Change& change) {
        if (change.step == FileChanges::Step::flushFile && ++flushes == 1) {
            testing::writeBytes(dir.path() / "their.tmp", "a\ntheirs\n");
            fs::rename(dir.path() / "their.tmp", file);
        }
    });
    const StoreFileEdit done = editStoreFile(file, Bytes("a\n"), addOurs);
    EXPECT_EQ(FileOps::readFile(file), "a\ntheirs\nours\n");
    EXPECT_EQ(done.basis, Bytes("a\ntheirs\n"));
    EXPECT_EQ(flushes, 2) << "the edit was written twice: once refused, once done";
}

TEST_F(StoreFileEditTest, AnEditMadeMeanwhileByTheOtherWriterIsNotWrittenAgain) {
    FileOps::atomicWriteUncoordinated("a\n", file, 0600);
    // Each coordinated access writes exactly what addOurs would produce, so the recomputed edit
    // returns nullopt and we write nothing.
    FileCoordination::Scope otherWriter([&](const fs::path& target, CoordinationIntent) {
        FileOps::atomicWriteUncoordinated("a\nours\n", target, 0600);
    });
    const StoreFileEdit done = editStoreFile(file, Bytes("a\n"), addOurs);
    EXPECT_EQ(done.written, std::nullopt);
    EXPECT_EQ(FileOps::readFile(file), "a\nours\n");
}

TEST_F(StoreFileEditTest, AFileThatKeepsChangingIsLeftToTheOtherWriter) {
    FileOps::atomicWriteUncoordinated("a\n", file, 0600);
    int calls = 0;
    // Each access writes different bytes ("theirs 1", "theirs 2", ...), so the file never settles.
    FileCoordination::Scope otherWriter([&](const fs::path& target, CoordinationIntent) {
        FileOps::atomicWriteUncoordinated("theirs " + std::to_string(++calls) + "\n", target, 0600);
    });
    try {
        editStoreFile(file, Bytes("a\n"), addOurs);
        FAIL() << "expected a refusal";
    } catch (const SpikeError& error) {
        EXPECT_EQ(error.kind(), SpikeError::Kind::verificationFailed);
    }
    // Two accesses happen before the refusal, so the other writer's second version is what
    // remains.
    EXPECT_EQ(FileOps::readFile(file), "theirs 2\n");
}

} // namespace
} // namespace corvanelle
