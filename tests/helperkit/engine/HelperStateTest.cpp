/*
 * Tests HelperState, which encodes to JSON with sorted keys and five always-present fields and
 * saves to a file with mode 0600. Loading gives the default state for any fault, ignores unknown
 * keys, reads null as absent, and limits server-chosen times against the now passed in. Passing
 * now makes the limits testable against a fixed instant. The last test covers HelperPaths, which
 * finds the data folder from XDG_DATA_HOME or HOME. The helpers write raw bytes, read a file's
 * permission bits, and build a state with every optional field set.
 */
#include "CorvanelleHelperKit/engine/HelperState.h"

#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleHelperKit/engine/HelperPaths.h"
#include "tests/support/common/TempDir.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace corvanelle;
using namespace std::chrono_literals;
using corvanelle::testing::TempDir;

namespace {

// A fixed noon UTC, so the written timestamps and the limited times can be compared exactly.
const TimePoint now = std::chrono::sys_days(std::chrono::year(2024) / 5 / 1) + 12h;

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    // Binary mode writes the bytes unchanged, and the temporary stream closes at the end of the
    // statement, so the file is complete before the next line runs.
    std::ofstream(file, std::ios::binary) << bytes;
}

// lstat reads a symlink's own mode, and the mask keeps the permission and special bits. If lstat
// fails, info stays zeroed and the result is 0.
mode_t modeOf(const std::filesystem::path& file) {
    struct stat info {};
    ::lstat(file.c_str(), &info);
    return info.st_mode & 07777;
}

// Sets every optional field, so the encoding contains every key the sorted-order test looks for.
HelperState fullState() {
    HelperState state;
    state.baseURL = "https://sig.example.com:8443";
    state.deviceId = "dev-1";
    state.personName = "Ada Lovelace";
    state.personEmail = "ada@example.com";
    state.mailAccountEmail = "ada@work.example";
    state.orgName = "Analytical Engines \xE2\x9C\x93";
    state.pollIntervalSeconds = 900;
    state.signature = SignaturePayload{4, "2024-04-30", "sum", "<p>Ada</p>", "Ada", true, 900};
    state.notPublished = true;
    // now - 10 min + 250 ms is 11:50:00.250. It is saved as 11:50:00Z, so the state read back
    // differs from this one by those 250 ms.
    state.lastFetchAt = now - 10min + 250ms; // fractions are dropped on saving
    state.nextFetchAt = now + 5min;
    state.fetchFailures = 2;
    state.lastReportAt = now - 1h;
    state.lastReportedErrors = std::vector<std::string>{"MAIL_LOCKED", "NETWORK"};
    state.lastReportedChecksum = "sum";
    state.lastRepairAt = now - 24h;
    state.networkFailedSinceReport = true;
    state.needsReconnect = true;
    return state;
}

} // namespace

// The default state writes only its five non-optional keys, indented by two spaces and with no
// trailing newline. isConnected needs both baseURL and deviceId.
TEST(HelperState, DefaultStateBytesAndConnection) {
    const HelperState state;
    EXPECT_FALSE(state.isConnected());
    EXPECT_EQ(state.encoded(), "{\n"
                               "  \"fetchFailures\": 0,\n"
                               "  \"needsReconnect\": false,\n"
                               "  \"networkFailedSinceReport\": false,\n"
                               "  \"notPublished\": false,\n"
                               "  \"pollIntervalSeconds\": 3600\n"
                               "}");
    HelperState half;
    half.baseURL = "https://h";
    EXPECT_FALSE(half.isConnected());
    half.deviceId = "d";
    EXPECT_TRUE(half.isConnected());
}

TEST(HelperState, FullStateWritesSortedKeysAndReadsBack) {
    TempDir dir;
    // Neither "new" nor "folder" exists yet, so save has to create the parent folders.
    const auto file = dir.path() / "new" / "folder" / "helper.json";
    const HelperState state = fullState();
    state.save(file);

    const std::string bytes = FileOps::readFile(file);
    const char* order[] = {"baseURL",
                           "deviceId",
                           "fetchFailures",
                           "lastFetchAt",
                           "lastRepairAt",
                           "lastReportAt",
                           "lastReportedChecksum",
                           "lastReportedErrors",
                           "mailAccountEmail",
                           "needsReconnect",
                           "networkFailedSinceReport",
                           "nextFetchAt",
                           "notPublished",
                           "orgName",
                           "personEmail",
                           "personName",
                           "pollIntervalSeconds",
                           "signature",
                           "autoRepair",
                           "checksum",
                           "html",
                           "pollIntervalSeconds",
                           "publishedAt",
                           "text",
                           "version"};
    // Each search starts where the previous key was found, so the keys must appear in this order.
    // The top-level keys are sorted, then the signature's own keys follow "signature", which is
    // why the second "pollIntervalSeconds" finds the nested one.
    std::size_t at = 0;
    for (const char* key : order) {
        const auto found = bytes.find("\"" + std::string(key) + "\":", at);
        ASSERT_NE(found, std::string::npos) << key << " after offset " << at << " in\n" << bytes;
        at = found;
    }
    EXPECT_NE(bytes.find("\"lastFetchAt\": \"2024-05-01T11:50:00Z\""), std::string::npos) << bytes;
    // Absent optionals are left out of the file, never written as null.
    EXPECT_EQ(bytes.find("null"), std::string::npos);

    // The expected state drops the 250 ms that saving truncated.
    HelperState expected = state;
    expected.lastFetchAt = now - 10min;
    EXPECT_EQ(HelperState::load(file, now), expected);
    EXPECT_EQ(modeOf(file), 0600u);

    // A cached signature without a publication date has no such key and reads back equal.
    HelperState undated = expected;
    // The cached signature's publication date is optional, and clearing it must remove the key
    // from the file.
    undated.signature->publishedAt.reset();
    undated.save(file);
    EXPECT_EQ(FileOps::readFile(file).find("publishedAt"), std::string::npos);
    EXPECT_EQ(HelperState::load(file, now), undated);

    // Disconnected again: only the five fields that are always there.
    HelperState().save(file);
    // Saving the default state writes exactly the encoded bytes, with nothing appended.
    EXPECT_EQ(FileOps::readFile(file), HelperState().encoded());
}

TEST(HelperState, LoadGivesTheDefaultStateForAnyFaultInTheFile) {
    const std::string valid = fullState().encoded();
    // Replaces the first match in the valid encoding. The EXPECT_NE catches a case whose anchor
    // text is missing, which would otherwise silently test a valid file.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = valid;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // "a signature that is a text" keeps the JSON well formed by moving the object under the
    // unknown key "unused", so only the type of "signature" is wrong. The 20-digit count does not
    // fit in 64 bits.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"not JSON", "helper"},
        {"an array", "[]"},
        {"a date that is no date", replaced("\"2024-05-01T11:50:00Z\"", "\"yesterday\"")},
        {"a date with fractions", replaced("\"2024-05-01T11:50:00Z\"", "\"2024-05-01T11:50:00.5Z\"")},
        {"a date that is a number", replaced("\"2024-05-01T11:50:00Z\"", "1714564200")},
        {"a base URL that is no URL", replaced("\"https://sig.example.com:8443\"", "\"not a url\"")},
        {"a name that is a number", replaced("\"Ada Lovelace\"", "7")},
        {"errors that are not texts", replaced("\"MAIL_LOCKED\"", "1")},
        {"a signature without autoRepair", replaced("\"autoRepair\": true,", "")},
        {"a signature that is a text", replaced("\"signature\": {", "\"signature\": \"x\", \"unused\": {")},
        {"a fractional failure count", replaced("\"fetchFailures\": 2", "\"fetchFailures\": 2.0")},
        {"a huge failure count", replaced("\"fetchFailures\": 2", "\"fetchFailures\": 99999999999999999999")},
    };
    // Each always-present key missing, null or of another type, even with a connection in the file.
    const std::pair<std::string, std::string> required[] = {
        {"fetchFailures", "2"},   {"needsReconnect", "true"},     {"networkFailedSinceReport", "true"},
        {"notPublished", "true"}, {"pollIntervalSeconds", "900"},
    };
    // Deleting `"key": value,` together with its comma keeps the JSON valid. Each of the five keys
    // has a later key after it in the full state, so the comma is always there. The "a text" case
    // quotes the value, e.g. "fetchFailures": "2".
    for (const auto& [key, value] : required) {
        const std::string member = "\"" + key + "\": " + value;
        cases.emplace_back(key + " missing", replaced(member + ",", ""));
        cases.emplace_back(key + " null", replaced(member, "\"" + key + "\": null"));
        cases.emplace_back(key + " a text", replaced(member, "\"" + key + "\": \"" + value + "\""));
    }
    TempDir dir;
    const auto file = dir.path() / "helper.json";
    // Every faulty file loads as the default state and stays byte for byte as it was, so load
    // neither rewrites nor deletes it.
    for (const auto& [name, bytes] : cases) {
        writeFile(file, bytes);
        EXPECT_EQ(HelperState::load(file, now), HelperState()) << name;
        EXPECT_EQ(FileOps::readFile(file), bytes) << name << ": the unreadable file stays as it was";
    }
    // A missing file and a path that is a folder also give the default state.
    EXPECT_EQ(HelperState::load(dir.path() / "missing.json", now), HelperState());
    EXPECT_EQ(HelperState::load(dir.path(), now), HelperState());
}

// null counts as absent for the optional fields, and the unknown "futureKey" is skipped, nested
// content and all.
TEST(HelperState, LoadIgnoresUnknownKeysAndReadsNullAsAbsent) {
    TempDir dir;
    const auto file = dir.path() / "helper.json";
    writeFile(file, R"({"fetchFailures": 0, "needsReconnect": false, "networkFailedSinceReport": false,
        "notPublished": false, "pollIntervalSeconds": 120, "baseURL": "https://h", "deviceId": null,
        "signature": null, "lastFetchAt": null, "lastReportedErrors": null, "futureKey": {"x": [1]}})");
    HelperState expected;
    expected.baseURL = "https://h";
    expected.pollIntervalSeconds = 120;
    EXPECT_EQ(HelperState::load(file, now), expected);
}

// Extreme values must survive a save and load, after which they are limited. Both intervals are
// capped at 604800 seconds, which is 7 × 24 × 3600. nextFetchAt is capped at now plus seven days,
// and lastFetchAt is held at or before now.
TEST(HelperState, ServerChosenTimesAreLimitedWhenReadBack) {
    TempDir dir;
    const auto file = dir.path() / "helper.json";
    HelperState extreme;
    extreme.pollIntervalSeconds = INT64_MAX;
    extreme.signature = SignaturePayload{1, std::nullopt, "c", "", "", false, INT64_MAX};
    extreme.nextFetchAt = TimePoint::max();
    extreme.lastFetchAt = TimePoint::min();
    extreme.save(file);
    const auto loaded = HelperState::load(file, now);
    ASSERT_NE(loaded, HelperState()) << "a state we wrote must read back";
    EXPECT_EQ(loaded.pollIntervalSeconds, 604800);
    EXPECT_EQ(loaded.signature->pollIntervalSeconds, 604800);
    EXPECT_EQ(loaded.nextFetchAt, now + std::chrono::hours(24 * 7));
    EXPECT_LE(*loaded.lastFetchAt, now);

    // Hand-edited bounds: year 9999 is limited to a week ahead, and a timestamp with an offset
    // still parses.
    writeFile(file, R"({"fetchFailures": 0, "needsReconnect": false, "networkFailedSinceReport": false,
        "notPublished": false, "pollIntervalSeconds": 3600, "nextFetchAt": "9999-12-31T23:59:59Z",
        "lastFetchAt": "0000-01-01T00:00:00+01:00"})");
    const auto edited = HelperState::load(file, now);
    EXPECT_EQ(edited.nextFetchAt, now + std::chrono::hours(24 * 7));
    EXPECT_TRUE(edited.lastFetchAt.has_value());
}

// The old file is set to 0644 before each save and must be 0600 afterwards. Meanwhile an inotify
// watch on the folder catches each new file other than helper.json. The observer records each such
// file's mode while it exists, and every mode seen must be 0600.
TEST(HelperState, SaveNarrowsAnOlderWiderFileAndNeverExposesTheNewContent) {
    TempDir dir;
    const auto file = dir.path() / "helper.json";
    writeFile(file, "{}");
    ::chmod(file.c_str(), 0644);

    // Watch every temporary file the saves create and look at its mode while it exists.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);
    std::atomic<bool> done{false};
    // seen is written only by the observer and read only after the join. seenCount is atomic so
    // the save loop can watch progress meanwhile.
    std::vector<mode_t> seen; // read only after the observer has ended
    std::atomic<std::size_t> seenCount{0};
    std::thread observer([&] {
        alignas(inotify_event) char buffer[4096];
        while (!done) {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 10) <= 0)
                continue;
            const ssize_t length = ::read(watch, buffer, sizeof buffer);
            // Events vary in length, a header plus len bytes of name, so the offset advances by
            // both.
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                struct stat info {};
                // A file already renamed away fails lstat and is skipped. len is zero for events
                // that carry no name.
                if (event->len && ::lstat((dir.path() / event->name).c_str(), &info) == 0 &&
                    std::string(event->name) != "helper.json") {
                    seen.push_back(info.st_mode & 0777);
                    ++seenCount;
                }
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    });
    // The temporary file lives only for the length of a flush, so saves repeat until the observer
    // has caught a few of them (bounded: a slow observer proves nothing, and then the test skips).
    for (int i = 0; i < 200 && seenCount < 3; ++i) {
        ::chmod(file.c_str(), 0644);
        fullState().save(file);
        EXPECT_EQ(modeOf(file), 0600u);
        std::this_thread::sleep_for(1ms); // lets the observer drain its queue
    }
    done = true;
    observer.join();
    ::close(watch);
    // Skips rather than passes when nothing was caught, since no modes then means no evidence.
    if (seen.empty())
        GTEST_SKIP() << "no temporary file was caught while it existed";
    for (const mode_t mode : seen)
        EXPECT_EQ(mode, 0600u);
}

// A regular file stands where the folder should be, so creating the folder fails with ENOTDIR,
// reported as a PlatformError.
TEST(HelperState, SaveFailsWhenTheFolderCannotBeMade) {
    TempDir dir;
    writeFile(dir.path() / "blocker", "a file, not a folder");
    try {
        HelperState().save(dir.path() / "blocker" / "helper.json");
        FAIL() << "saved through a file";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.code(), ENOTDIR) << error.what();
    }
}

// An absolute XDG_DATA_HOME is used as given. A relative one, or none, falls back to
// HOME/.local/share.
TEST(HelperPaths, FollowTheDataHomeConvention) {
    const char* savedData = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the pointer from getenv may not stay valid after setenv changes the
    // same variable.
    const std::string savedDataValue = savedData ? savedData : "";
    const char* savedHome = std::getenv("HOME");
    const std::string savedHomeValue = savedHome ? savedHome : "";

    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(HelperPaths::supportDir(), "/data/home/Corvanelle");
    EXPECT_EQ(HelperPaths::stateURL(), "/data/home/Corvanelle/helper.json");
    EXPECT_EQ(HelperPaths::installedURL(), "/data/home/Corvanelle/installed.json");
    ::setenv("HOME", "/home/ada", 1);
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(HelperPaths::stateURL(), "/home/ada/.local/share/Corvanelle/helper.json");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(HelperPaths::supportDir(), "/home/ada/.local/share/Corvanelle");

    // Restores each variable as it was, setting it again or removing it if it was unset.
    savedData ? ::setenv("XDG_DATA_HOME", savedDataValue.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    savedHome ? ::setenv("HOME", savedHomeValue.c_str(), 1) : ::unsetenv("HOME");
}
