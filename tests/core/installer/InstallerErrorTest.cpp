/*
 * Tests InstallerError, the installer's report of a failure: its report codes, and classifying,
 * which turns any captured exception into one InstallerError. Installer errors pass through
 * unchanged, and core SpikeErrors map to their matching kinds. Platform and filesystem errors are
 * sorted by errno, with permission errors counted as missing full disk access. Other exceptions
 * become write failures carrying their message. The last test causes a real permission denial and
 * checks that classifying it yields the full disk access code.
 */
#include "CorvanelleCore/installer/InstallerError.h"

#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/Unprivileged.h"
#include "tests/support/store/SampleRecord.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using testing::sampleRecord;
using testing::TempDir;

TEST(InstallerError, ReportCodes) {
    EXPECT_EQ(InstallerError::locked("/p").reportCode(), "MAIL_LOCKED");
    EXPECT_EQ(InstallerError::writeFailed("m").reportCode(), "SIGNATURE_WRITE_FAILED");
    EXPECT_EQ(InstallerError::fullDiskAccessMissing().reportCode(), "FDA_MISSING");
    EXPECT_EQ(InstallerError::mailNotConfigured().reportCode(), "MAIL_NOT_CONFIGURED");
    // Equality also compares the carried text, not only the kind.
    EXPECT_NE(InstallerError::locked("a"), InstallerError::locked("b"));
    EXPECT_NE(InstallerError::locked("a"), InstallerError::writeFailed("a"));
}

TEST(InstallerError, ClassifiesEveryFailure) {
    struct NotAnException {};
    // Builds std::filesystem errors with a generic errno, so the table can show they are sorted by
    // code the same way as PlatformError.
    const auto fsError = [](int code) {
        return std::make_exception_ptr(
            fs::filesystem_error("cannot write", "/p", std::error_code(code, std::generic_category())));
    };
    const SpikeError verification = SpikeError::verificationFailed("append would change entries");
    struct Case {
        const char* what;
        std::exception_ptr error;
        InstallerError classified;
    };
    // EACCES and EPERM mean missing full disk access whatever the operation was. Other errnos,
    // such as ENOENT or ENOSPC, become write failures carrying the error's own what() text. A
    // thrown object that is not an exception becomes "unknown error".
    const Case cases[] = {
        {"installer error", std::make_exception_ptr(InstallerError::locked("Mail is open")),
         InstallerError::locked("Mail is open")},
        {"core: no full disk access",
         std::make_exception_ptr(SpikeError::fullDiskAccessMissing("/a", "Terminal")),
         InstallerError::fullDiskAccessMissing()},
        {"core: store not found", std::make_exception_ptr(SpikeError::storeNotFound("x")),
         InstallerError::mailNotConfigured()},
        {"core: foreign file locked", std::make_exception_ptr(SpikeError::foreignFileLocked("/s/A.plist")),
         InstallerError::locked("/s/A.plist")},
        {"core: verification", std::make_exception_ptr(verification),
         InstallerError::writeFailed("Verification failed: append would change entries")},
        {"core: mail running", std::make_exception_ptr(SpikeError::mailRunning()),
         InstallerError::writeFailed(SpikeError::mailRunning().description())},
        {"write without permission", std::make_exception_ptr(PlatformError(EACCES, "write", "/s/x")),
         InstallerError::fullDiskAccessMissing()},
        {"operation not permitted", std::make_exception_ptr(PlatformError(EPERM, "rename", "/s/x")),
         InstallerError::fullDiskAccessMissing()},
        {"filesystem: permission", fsError(EACCES), InstallerError::fullDiskAccessMissing()},
        {"missing file", std::make_exception_ptr(PlatformError(ENOENT, "read", "/s/x")),
         InstallerError::writeFailed(PlatformError(ENOENT, "read", "/s/x").what())},
        {"disk full", std::make_exception_ptr(PlatformError(ENOSPC, "write", "/s/x")),
         InstallerError::writeFailed(PlatformError(ENOSPC, "write", "/s/x").what())},
        {"other error", std::make_exception_ptr(std::runtime_error("boom")),
         InstallerError::writeFailed("boom")},
        {"not an exception", std::make_exception_ptr(NotAnException{}),
         InstallerError::writeFailed("unknown error")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InstallerError::classifying(c.error), c.classified) << c.what;
}

// A record written into a folder the program may not write: the failure the installer sees.
TEST(InstallerError, DeniedWriteIsMissingFullDiskAccess) {
    TempDir dir;
    const fs::path folder = dir.path() / "Corvanelle";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0500);
    // Runs without privileges because a superuser is not stopped by mode bits, and the save would
    // then succeed.
    const std::string code = testing::runUnprivileged([&] {
        try {
            sampleRecord().save(folder / "installed.json");
            return std::string("saved");
        } catch (...) {
            // Classifies whatever save threw, as the installer would, so the test sees the exact
            // code a user would be shown.
            return std::string(InstallerError::classifying(std::current_exception()).reportCode());
        }
    });
    EXPECT_EQ(code, "FDA_MISSING");
}

} // namespace
} // namespace corvanelle
