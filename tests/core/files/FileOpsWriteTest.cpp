/*
 * Exercises FileOps' atomic write, coordinated delete and quiet removal, and the FileCoordination
 * hook, all on real files. atomicWrite gives an existing file's mode and owner to the new content
 * and sets exactly the asked mode on a new file. It replaces a symbolic link instead of writing
 * through it, and leaves no other name in the folder. A FileCoordination::Scope installs a hook
 * that atomicWrite and coordinatedDelete call, with path and intent, before their own work. The
 * hook is dropped when the scope ends, and an exception from it stops the operation. Failures come
 * back as PlatformError with errno and path, or as SpikeError for a locked file.
 */
#include "CorvanelleCore/files/FileCoordination.h"
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "tests/support/common/ImmutableProbe.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"
#include "tests/support/common/ThrownError.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Returns the permission and special bits of the entry itself, not of a link's target, since lstat
// is used; a failed lstat is recorded as a test failure and yields the bits of a zeroed struct.
mode_t modeOf(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
    return info.st_mode & 07777;
}

// Sorted entry names of one folder level, used to show that no temporary or stray file remains.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Sets the process umask for one scope and restores the previous mask on destruction, so one
// case's mask cannot reach later cases or tests.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
    ~UmaskScope() { ::umask(previous_); }

private:
    mode_t previous_;
};

TEST(FileOpsAtomicWrite, NewFileGetsExactlyTheAskedModeWhateverTheUmask) {
    struct Case {
        mode_t umask;
        mode_t permissions;
    };
    // Masks that would clear asked bits: a plain create of 0644 under umask 077 would give 0600,
    // so getting exactly 0644 shows the mode is set whatever the umask.
    const Case cases[] = {{022, 0600}, {0, 0600}, {077, 0644}, {0, 0400}, {027, 0640}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::oct << "umask " << c.umask << " mode " << c.permissions);
        TempDir dir;
        const auto file = dir.path() / "new.mailsignature";
        const UmaskScope mask(c.umask);
        FileOps::atomicWrite("hello", file, c.permissions);
        EXPECT_EQ(modeOf(file), c.permissions);
        EXPECT_EQ(FileOps::readFile(file), "hello");
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"new.mailsignature"}); // no temporary left
    }
}

TEST(FileOpsAtomicWrite, ExistingFileKeepsItsModeAndOwner) {
    TempDir dir;
    const auto file = dir.path() / "AllSignatures.plist";
    // Old content longer than the new content checks that nothing of the old file survives past
    // the new end.
    testing::writeBytes(file, "old bytes that are longer than the new ones");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    // Only root can give the file another owner; otherwise ownership is not checked.
    if (root) {
        ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
    }

    // 0600 applies only to a new file; the existing file's 0640 must win.
    FileOps::atomicWrite("new", file, 0600);

    EXPECT_EQ(FileOps::readFile(file), "new");
    EXPECT_EQ(modeOf(file), 0640);
    if (root) {
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 4321u);
        EXPECT_EQ(info.st_gid, 4322u);
    }
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"AllSignatures.plist"});
}

TEST(FileOpsAtomicWrite, ASymbolicLinkIsReplacedNotFollowed) {
    TempDir dir;
    const auto elsewhere = dir.path() / "elsewhere";
    testing::writeBytes(elsewhere, "outside");
    const auto link = dir.path() / "sig.mailsignature";
    fs::create_symlink(elsewhere, link);

    FileOps::atomicWrite("inside", link, 0600);

    // The link's name now holds a regular file with the new bytes, while its former target keeps
    // its own content.
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(FileOps::readFile(link), "inside");
    EXPECT_EQ(FileOps::readFile(elsewhere), "outside");
}

TEST(FileOpsAtomicWrite, LockedFileIsRefusedAndLeftUntouched) {
    TempDir dir;
    if (!testing::immutableFlagUsable(dir.path()))
        GTEST_SKIP() << "the immutable flag cannot be set here (needs root on a file system with flags)";
    const auto file = dir.path() / "foreign.mailsignature";
    testing::writeBytes(file, "theirs");
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    // setLocked sets the immutable flag that isLocked reports and that makes the write below
    // refuse.
    FileOps::setLocked(file, true);

    try {
        FileOps::atomicWrite("ours", file, 0600);
        FAIL() << "a locked file was written";
    } catch (const SpikeError& error) {
        // The refusal is a SpikeError naming the file, not a PlatformError; the flag, content,
        // mode and folder listing are all checked as unchanged.
        EXPECT_EQ(error, SpikeError::foreignFileLocked(file.string()));
    }
    EXPECT_TRUE(FileOps::isLocked(file));
    EXPECT_EQ(FileOps::readFile(file), "theirs");
    EXPECT_EQ(modeOf(file), 0644);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"foreign.mailsignature"});
}

TEST(FileOpsAtomicWrite, FolderOrMissingParentIsAPlatformErrorAndNothingIsCreated) {
    struct Case {
        std::string relative;
        int code;
    };
    // A folder as target gives EISDIR, a missing parent ENOENT, and a regular file used as parent
    // ENOTDIR; each time the folder must still hold only what was set up.
    const Case cases[] = {{"folder", EISDIR}, {"missing/file", ENOENT}, {"plain/file", ENOTDIR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        TempDir dir;
        fs::create_directory(dir.path() / "folder");
        testing::writeBytes(dir.path() / "folder" / "inside", "kept");
        testing::writeBytes(dir.path() / "plain", "plain");
        try {
            FileOps::atomicWrite("x", dir.path() / c.relative, 0600);
            FAIL() << "no error";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.code(), c.code) << error.what();
        }
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"folder", "plain"}));
        EXPECT_EQ(FileOps::readFile(dir.path() / "folder" / "inside"), "kept");
    }
}

TEST(FileOpsCoordination, HookRunsInsideTheCoordinationJustBeforeTheBody) {
    TempDir dir;
    const auto file = dir.path() / "AccountsMap.plist";
    testing::writeBytes(file, "read by the caller");
    std::vector<std::string> seen;
    {
        // The hook records the file name and intent of each call, then writes to the file itself
        // as a concurrent writer would. The reads below show that the operation's own body runs
        // after the hook and its result is what remains.
        const FileCoordination::Scope scope([&](const fs::path& location, CoordinationIntent intent) {
            seen.push_back(location.filename().string() +
                           (intent == CoordinationIntent::replacing ? " replacing" : " deleting"));
            testing::writeBytes(location, "written by another process"); // a concurrent writer
        });
        FileOps::atomicWrite("ours", file, 0600);
        EXPECT_EQ(FileOps::readFile(file), "ours");
        FileOps::coordinatedDelete(file);
        EXPECT_FALSE(fs::exists(file));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"AccountsMap.plist replacing", "AccountsMap.plist deleting"}));

    // The scope has ended: no hook any more.
    FileOps::atomicWrite("again", file, 0600);
    // After the Scope is destroyed a write no longer calls the hook, so the record stays at two
    // calls.
    EXPECT_EQ(seen.size(), 2u);
}

TEST(FileOpsCoordination, AHookErrorEndsTheOperationBeforeItsBody) {
    TempDir dir;
    const auto file = dir.path() / "sig.mailsignature";
    testing::writeBytes(file, "before");
    const FileCoordination::Scope scope(
        [](const fs::path&, CoordinationIntent) { throw std::runtime_error("presenter refused"); });
    const auto refusal = [](const std::function<void()>& operation) {
        const auto error = testing::errorThrownBy<std::runtime_error>(operation);
        return error ? std::string(error->what()) : "no error";
    };
    EXPECT_EQ(refusal([&] { FileOps::atomicWrite("after", file, 0600); }), "presenter refused");
    EXPECT_EQ(refusal([&] { FileOps::coordinatedDelete(file); }), "presenter refused");
    EXPECT_EQ(FileOps::readFile(file), "before");
}

TEST(FileOpsCoordination, BodyErrorPassesThrough) {
    TempDir dir;
    // An exception thrown by the body given to coordinateWriting reaches the caller with its
    // SpikeError type intact.
    EXPECT_THROW(FileOps::coordinateWriting(dir.path() / "x",
                                            [](const fs::path&) { throw SpikeError::io("body failed"); }),
                 SpikeError);
}

TEST(FileOpsDelete, RemovesOnlyFiles) {
    TempDir dir;
    const auto folder = dir.path() / "Signatures";
    fs::create_directory(folder);
    testing::writeBytes(folder / "inside.mailsignature", "kept");
    fs::create_directory(dir.path() / "empty");
    testing::writeBytes(dir.path() / "file", "bytes");

    struct Case {
        std::string name;
        int code; // 0: removed
    };
    // The same file is deleted twice: the first call removes it, and the second gives ENOENT.
    // Folders, empty or not, give EISDIR and stay in place, and each error carries the path it was
    // given.
    const Case cases[] = {{"file", 0}, {"file", ENOENT}, {"Signatures", EISDIR}, {"empty", EISDIR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.code == 0) {
            FileOps::coordinatedDelete(dir.path() / c.name);
            // symlink_status does not follow links, so even a link left at that name would count
            // as existing.
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / c.name)));
            continue;
        }
        try {
            FileOps::coordinatedDelete(dir.path() / c.name);
            FAIL() << "no error";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.code(), c.code) << error.what();
            EXPECT_EQ(error.path(), dir.path() / c.name);
        }
    }
    EXPECT_EQ(FileOps::readFile(folder / "inside.mailsignature"), "kept");
    EXPECT_TRUE(fs::is_directory(dir.path() / "empty"));
}

TEST(FileOpsDelete, RemoveQuietlyIgnoresErrorsAndLeavesFolders) {
    TempDir dir;
    fs::create_directory(dir.path() / "folder");
    testing::writeBytes(dir.path() / "folder" / "inside", "kept");
    testing::writeBytes(dir.path() / "file", "bytes");

    // None of a file, a missing name or a folder makes removeQuietly throw, and only the file is
    // removed.
    FileOps::removeQuietly(dir.path() / "file");
    FileOps::removeQuietly(dir.path() / "missing");
    FileOps::removeQuietly(dir.path() / "folder");

    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"folder"});
    EXPECT_TRUE(fs::exists(dir.path() / "folder" / "inside"));
}

} // namespace
} // namespace corvanelle
