/*
 * Tests MailProcess: finding processes by exact name for the current user or for all users,
 * parsing pgrep output into ids, running a tool with an argument vector, reading keys from a
 * bundle's Info.plist, and the missing cloud status tool. The process tests start helper processes
 * under chosen names with NamedProcess and hold MailProcessLock for the whole test.
 */
#include "CorvanelleCore/store/MailProcess.h"

#include "tests/support/common/MailProcessLock.h"
#include "tests/support/common/NamedProcess.h"
#include "tests/support/common/TempDir.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace corvanelle {
namespace {

using testing::NamedProcess;
using testing::TempDir;

// Linear search, since only membership matters.
bool contains(const std::vector<std::int32_t>& ids, pid_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// One test, in sequence, so that no other test's "Mail" runs while "Mailer" is checked.
TEST(MailProcess, MailRunsWhileAProcessNamedMailRuns) {
    testing::MailProcessLock lock;
    TempDir dir;
    {
        // The inner scope ends the "Mailer" helper before the "Mail" checks begin.
        NamedProcess mailer(dir.path(), "Mailer");
        EXPECT_FALSE(MailProcess::isMailRunning()) << "a name that merely begins with Mail";
        EXPECT_TRUE(contains(MailProcess::userProcessIds("Mailer"), mailer.pid()));
    }
    // Only root can start a helper under another user and group id, so this block is skipped for
    // ordinary users.
    if (::getuid() == 0) {
        // Another user's Mail on a shared computer: pgrep lists it, but it is not ours.
        NamedProcess theirs("Mail", 65534, 65534);
        EXPECT_FALSE(MailProcess::isMailRunning()) << "another user's Mail";
        EXPECT_FALSE(contains(MailProcess::userProcessIds("Mail"), theirs.pid()));
        // pids lists processes of every user, whereas userProcessIds and isMailRunning count only
        // the current user's.
        EXPECT_TRUE(contains(MailProcess::pids("Mail"), theirs.pid()));
    }
    NamedProcess mail(dir.path(), "Mail");
    EXPECT_TRUE(MailProcess::isMailRunning());
    EXPECT_TRUE(contains(MailProcess::userProcessIds("Mail"), mail.pid()));
    EXPECT_TRUE(contains(MailProcess::pids("Mail"), mail.pid()));
    // Matching uses the whole name: "Mai" does not find "Mail".
    EXPECT_FALSE(contains(MailProcess::userProcessIds("Mai"), mail.pid()));
    mail.stop();
    EXPECT_FALSE(MailProcess::isMailRunning());
    // Once the helper is stopped, both the running check and the all-user list are empty.
    EXPECT_TRUE(MailProcess::pids("Mail").empty());
}

TEST(MailProcess, PidsFromPgrepOutput) {
    struct Case {
        const char* output;
        std::vector<std::int32_t> ids;
    };
    // Blank and non-numeric lines are skipped. A single leading sign is accepted ("+5" gives 5,
    // "-3" gives -3), but spaces, "+-1" and values outside the 32-bit range are dropped, while
    // both 32-bit limits are kept.
    const Case cases[] = {
        {"12\n34\n", {12, 34}},
        {"12\n\nabc\n34", {12, 34}},
        {"", {}},
        {"\n\n", {}},
        {"+5\n-3\n 7\n7 \n+-1\n", {5, -3}},
        {"2147483647\n2147483648\n-2147483648\n-2147483649\n", {2147483647, -2147483647 - 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MailProcess::pidsFromOutput(c.output), c.ids) << c.output;
}

TEST(MailProcess, RunPassesArgumentsWithoutAShell) {
    // The arguments reach the tool untouched: the double space, "$HOME", ";" and "*" come back
    // literally, which shows that no shell expands them.
    EXPECT_EQ(MailProcess::run("/bin/echo", {"a  b", "$HOME", ";", "*"}), "a  b $HOME ; *\n");
    // An invalid byte in the output comes back as the UTF-8 replacement character.
    EXPECT_EQ(MailProcess::run("/bin/sh", {"-c", "printf 'a\\377b'"}), "a\xEF\xBF\xBD"
                                                                       "b");
    // A tool that cannot be started yields an empty string rather than an exception.
    EXPECT_EQ(MailProcess::run("/no/such/tool", {"x"}), "");
}

TEST(MailProcess, RunDoesNotBlockOnAChattyStandardError) {
    // Far more than a pipe holds (64 KiB), written before anything reaches standard output.
    EXPECT_EQ(MailProcess::run("/bin/sh", {"-c", "head -c 4000000 /dev/zero >&2; echo done"}), "done\n");
}

TEST(MailProcess, BundleInformation) {
    TempDir dir;
    const std::filesystem::path bundle = dir.path() / "Mail.app";
    std::filesystem::create_directories(bundle / "Contents");
    // Overwrites Info.plist with the given dict body wrapped in a fixed XML header, so each call
    // replaces the previous keys.
    const auto info = [&](const std::string& dict) {
        std::ofstream(bundle / "Contents/Info.plist", std::ios::trunc)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
            << dict << "</dict>\n</plist>\n";
    };

    info("<key>CFBundleVersion</key><string>3901.200.71.1.16</string>\n"
         "<key>CFBundleShortVersionString</key><string>16.0</string>\n");
    EXPECT_EQ(MailProcess::mailBuild(bundle), "3901.200.71.1.16");
    EXPECT_EQ(MailProcess::mailShortVersion(bundle), "16.0");

    info("<key>CFBundleVersion</key><integer>3901</integer>\n");
    // A key holding an integer instead of a string counts as absent.
    EXPECT_EQ(MailProcess::mailBuild(bundle), std::nullopt) << "not a text";
    EXPECT_EQ(MailProcess::mailShortVersion(bundle), std::nullopt) << "no such key";

    // A file that is not a property list, a missing bundle and the default bundle argument all
    // give nullopt instead of throwing.
    std::ofstream(bundle / "Contents/Info.plist", std::ios::trunc) << "not a property list";
    EXPECT_EQ(MailProcess::mailBuild(bundle), std::nullopt);
    EXPECT_EQ(MailProcess::mailBuild(dir.path() / "Missing.app"), std::nullopt);
    EXPECT_EQ(MailProcess::mailBuild(), std::nullopt) << "no Mail bundle on this system";
}

TEST(MailProcess, NoCloudStatusToolOnThisPlatform) {
    EXPECT_EQ(MailProcess::mailBundleID, "com.apple.mail");
    // The cloud status tool is unavailable on this platform, so the call returns nullopt.
    EXPECT_EQ(MailProcess::brctlMailStatus(), std::nullopt);
}

} // namespace
} // namespace corvanelle
