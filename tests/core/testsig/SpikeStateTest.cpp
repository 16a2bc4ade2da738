/*
 * Checks that SpikeState writes itself to JSON with exactly the expected member names, reloads to
 * an equal value, and refuses malformed files. sampleState supplies a fully populated state. Each
 * test either saves it and inspects the raw JSON through nlohmann::json, or edits its encoding and
 * writes it back before calling load. load returns nullopt for a missing file, throws
 * PlatformError for a folder, and throws an io SpikeError naming the file for content it rejects.
 */
#include "CorvanelleCore/testsig/SpikeState.h"

#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvanelle {
namespace {

using namespace std::chrono;
using nlohmann::json;
using testing::TempDir;

// Every optional member is set so the round trip covers them all; the two othersFiles entries are
// given out of alphabetical order.
SpikeState sampleState() {
    SpikeState state;
    state.uniqueId = "1B3C5D7E-0000-4000-8000-00000000000A";
    state.name = "Corvanelle Test";
    state.store = StoreKind::icloud;
    state.signaturesDir = "/home/a/Library/Mobile Documents/com~apple~mail/Data/V10/Signatures";
    state.fileSHA256 = std::string(64, 'a');
    // Whole minutes and no fractional seconds, so the saved text round-trips exactly.
    state.installedAt = sys_days{2024y / 5 / 1} + 9h + 30min;
    state.locked = true;
    state.accountKey = "ACCOUNT-1";
    state.accountsMapPath = "/home/a/Library/Mail/V10/MailData/Signatures/AccountsMap.plist";
    state.othersFiles = {{"B.mailsignature", std::string(64, 'b')},
                         {"A.mailsignature", std::string(64, 'c')}};
    state.othersEntriesDigest = std::string(64, 'd');
    state.othersEntriesCount = 2;
    return state;
}

TEST(SpikeState, FileHasEveryMemberSortedAndReloadsEqual) {
    TempDir dir;
    // The parent folders do not exist yet, so save must create them.
    const auto file = dir.path() / "nested" / "CorvanelleSpike" / "state.json";
    const SpikeState state = sampleState();
    state.save(file);
    const json written = json::parse(FileOps::readFile(file));
    std::vector<std::string> keys;
    // Collects the member names; the expected list is complete, so a missing or extra member fails
    // the check.
    for (const auto& item : written.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"accountKey", "accountsMapPath", "fileSHA256", "installedAt",
                                              "locked", "name", "othersEntriesCount", "othersEntriesDigest",
                                              "othersFiles", "signaturesDir", "store", "uniqueId"}));
    // installedAt is written in UTC with a Z suffix and whole seconds.
    EXPECT_EQ(written["installedAt"], "2024-05-01T09:30:00Z");
    EXPECT_EQ(written["store"], "icloud");
    EXPECT_TRUE(written["locked"].is_boolean());
    EXPECT_TRUE(written["othersEntriesCount"].is_number_integer());
    // fileURL and indexURL are derived from signaturesDir and uniqueId; they are not stored
    // members.
    EXPECT_EQ(state.fileURL(), std::filesystem::path(state.signaturesDir) /
                                   "1B3C5D7E-0000-4000-8000-00000000000A.mailsignature");
    EXPECT_EQ(state.indexURL(), std::filesystem::path(state.signaturesDir) / "AllSignatures.plist");
    EXPECT_EQ(SpikeState::load(file), state);
}

TEST(SpikeState, AbsentAccountIsLeftOutAndFractionsAreDropped) {
    TempDir dir;
    const auto file = dir.path() / "state.json";
    SpikeState state = sampleState();
    state.accountKey.reset();
    state.accountsMapPath.reset();
    // 750 ms are added, which the saved text must drop; the reloaded time is then 750 ms earlier
    // than the state in memory, as the last two checks show.
    state.installedAt += milliseconds(750);
    state.save(file);
    const json written = json::parse(FileOps::readFile(file));
    // Reset optionals are left out of the JSON, not written as null.
    EXPECT_FALSE(written.contains("accountKey"));
    EXPECT_FALSE(written.contains("accountsMapPath"));
    EXPECT_EQ(written["installedAt"], "2024-05-01T09:30:00Z");
    const auto loaded = SpikeState::load(file);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->accountKey);
    EXPECT_FALSE(loaded->accountsMapPath);
    EXPECT_NE(*loaded, state);
    state.installedAt -= milliseconds(750);
    EXPECT_EQ(*loaded, state);
}

TEST(SpikeState, NoFileIsNoState) {
    TempDir dir;
    EXPECT_EQ(SpikeState::load(dir.path() / "missing.json"), std::nullopt);
}

// Reading a directory fails at the platform layer, before any parsing.
TEST(SpikeState, AFolderDoesNotLoad) {
    TempDir dir;
    EXPECT_THROW(SpikeState::load(dir.path()), PlatformError);
}

TEST(SpikeState, InvalidFilesDoNotLoadAndNameTheFile) {
    // Starts from a valid encoding so each case breaks exactly one rule; the two uniqueId path
    // cases must not let the file name leave signaturesDir.
    const json good = json::parse(sampleState().encoded());
    const struct {
        const char* what;
        std::function<void(json&)> edit;
    } cases[] = {
        {"othersEntriesCount missing", [](json& j) { j.erase("othersEntriesCount"); }},
        {"uniqueId missing", [](json& j) { j.erase("uniqueId"); }},
        {"othersFiles missing", [](json& j) { j.erase("othersFiles"); }},
        {"locked as text", [](json& j) { j["locked"] = "true"; }},
        {"count as text", [](json& j) { j["othersEntriesCount"] = "2"; }},
        {"count fractional", [](json& j) { j["othersEntriesCount"] = 2.5; }},
        {"unknown store", [](json& j) { j["store"] = "Local"; }},
        {"date with fraction", [](json& j) { j["installedAt"] = "2024-05-01T09:30:00.5Z"; }},
        {"date without zone", [](json& j) { j["installedAt"] = "2024-05-01 09:30:00"; }},
        {"digest not text", [](json& j) { j["othersFiles"]["A.mailsignature"] = 1; }},
        {"account key not text", [](json& j) { j["accountKey"] = 7; }},
        {"id leaves the folder", [](json& j) { j["uniqueId"] = "../../.ssh/id"; }},
        {"id is ..", [](json& j) { j["uniqueId"] = ".."; }},
        {"not an object", [](json& j) { j = json::array(); }},
    };
    // Each case gets its own folder and file so its error text can be matched against that path.
    for (const auto& c : cases) {
        TempDir dir;
        const auto file = dir.path() / "state.json";
        json edited = good;
        c.edit(edited);
        testing::writeBytes(file, edited.dump());
        try {
            SpikeState::load(file);
            // Reaching this line means load accepted the bad file; an exception of another type
            // escapes the loop and fails the test.
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const SpikeError& e) {
            EXPECT_EQ(e.kind(), SpikeError::Kind::io) << c.what;
            // The error text must contain the path of the file that failed.
            EXPECT_NE(e.text().find(file.string()), std::string::npos) << c.what << ": " << e.text();
        }
    }
    TempDir dir;
    const auto file = dir.path() / "state.json";
    // Text that is not JSON also throws SpikeError; only the type is checked here.
    testing::writeBytes(file, "{ not json");
    EXPECT_THROW(SpikeState::load(file), SpikeError);
}

TEST(SpikeState, UnknownMembersAndNullAccountAreAccepted) {
    TempDir dir;
    const auto file = dir.path() / "state.json";
    json edited = json::parse(sampleState().encoded());
    // An unknown member is ignored, a null accountKey reads as absent, and a missing
    // accountsMapPath is allowed.
    edited["futureField"] = {1, 2};
    edited["accountKey"] = nullptr;
    edited.erase("accountsMapPath");
    testing::writeBytes(file, edited.dump());
    const auto loaded = SpikeState::load(file);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->accountKey);
    EXPECT_EQ(loaded->othersFiles.size(), 2u);
}

} // namespace
} // namespace corvanelle
