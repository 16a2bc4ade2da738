/*
 * Tests small helpers of the spike tool: where its state file goes given `XDG_DATA_HOME` and
 * `HOME`, the round trip between store choices and their raw texts, the host name picked from
 * `TERM_PROGRAM`, when a verify report counts as ok, which file names are excluded, and what
 * counts as a byte-exact splice. `ScopedEnv` lets the path test change environment variables and
 * restore them when each scope ends, innermost first.
 */
#include "CorvanelleCore/FdaHostName.h"
#include "CorvanelleCore/SpikeConfig.h"
#include "CorvanelleCore/SpikeService.h"
#include "CorvanelleCore/StoreChoice.h"
#include "CorvanelleCore/VerifyReport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace corvanelle {
namespace {

// Sets an environment variable for the scope and puts the old value back afterwards.
class ScopedEnv {
public:
    // The old value is copied into a string before any change, because the pointer `getenv`
    // returns may not stay valid after `setenv` or `unsetenv`. A null value removes the variable.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // A variable that was absent at construction is removed again, not set to an empty string.
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the caller's pointer is kept, so the name must outlive this object; the tests pass
    // string literals.
    const char* name_;
    // An empty optional means the variable was absent, which is not the same as set to an empty
    // string.
    std::optional<std::string> old_;
};

TEST(SpikeConfig, StateFileLivesInTheAppDataFolder) {
    EXPECT_EQ(SpikeConfig::allowedName, "Corvanelle Test");
    EXPECT_EQ(SpikeConfig::allowedName.size(), 15u);
    ScopedEnv home("HOME", "/home/alice");
    {
        ScopedEnv data("XDG_DATA_HOME", "/data/alice");
        // An absolute `XDG_DATA_HOME` is the base, and `CorvanelleSpike/state.json` is appended to
        // it.
        EXPECT_EQ(SpikeConfig::defaultStateURL(), "/data/alice/CorvanelleSpike/state.json");
    }
    {
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        // With `XDG_DATA_HOME` unset, the base falls back to `HOME` plus `.local/share`.
        EXPECT_EQ(SpikeConfig::defaultStateURL(), "/home/alice/.local/share/CorvanelleSpike/state.json");
    }
    {
        // A relative folder is not a base folder; it would depend on where the tool was started.
        ScopedEnv data("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ(SpikeConfig::defaultStateURL(), "/home/alice/.local/share/CorvanelleSpike/state.json");
    }
}

TEST(StoreChoice, RawTexts) {
    for (const StoreChoice choice : {StoreChoice::local, StoreChoice::icloud, StoreChoice::automatic})
        EXPECT_EQ(storeChoiceFromRawValue(rawValue(choice)), choice);
    EXPECT_EQ(rawValue(StoreChoice::automatic), "auto");
    // Parsing is exact. Other case, a trailing space or empty text all give `nullopt`.
    for (const char* text : {"AUTO", "Local", "iCloud", "", "auto "})
        EXPECT_EQ(storeChoiceFromRawValue(text), std::nullopt) << text;
}

TEST(FdaHostName, NamesTheTerminal) {
    const std::string fallback = "the app running corvanelle-spike (your terminal)";
    EXPECT_EQ(fdaHostName({}), fallback);
    EXPECT_EQ(fdaHostName({{"TERM", "xterm"}}), fallback);
    // Only these exact `TERM_PROGRAM` values map to a display name. Other values, including a
    // different case or a trailing space, come back unchanged rather than as the fallback.
    const struct {
        const char* program;
        const char* name;
    } cases[] = {
        {"Apple_Terminal", "Terminal"},
        {"iTerm.app", "iTerm"},
        {"vscode", "Visual Studio Code"},
        {"ghostty", "Ghostty"},
        {"WarpTerminal", "Warp"},
        {"apple_terminal", "apple_terminal"},
        {"kitty", "kitty"},
        {"Apple_Terminal ", "Apple_Terminal "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fdaHostName({{"TERM_PROGRAM", c.program}}), c.name) << c.program;
}

// `ok()` needs all five flags true. `accountAssigned` is optional: unset or true passes, and false
// fails.
TEST(VerifyReport, OkNeedsTheFiveChecksAndNoLostAccount) {
    VerifyReport report;
    EXPECT_FALSE(report.ok());
    report.fileExists = report.fileHashMatches = report.inIndex = true;
    report.othersFilesUnchanged = report.othersEntriesUnchanged = true;
    EXPECT_TRUE(report.ok());
    report.accountAssigned = true;
    EXPECT_TRUE(report.ok());
    report.accountAssigned = false;
    EXPECT_FALSE(report.ok());
    // It is reset to unset so that only the cleared `othersEntriesUnchanged` decides the last
    // check.
    report.accountAssigned.reset();
    report.othersEntriesUnchanged = false;
    EXPECT_FALSE(report.ok());
}

TEST(SpikeService, ExcludedNames) {
    using Names = std::set<std::string>;
    // The given signature file and the index are always excluded; passing true adds the account
    // map.
    EXPECT_EQ(SpikeService::excludedNames("X.mailsignature", false),
              (Names{"X.mailsignature", "AllSignatures.plist"}));
    EXPECT_EQ(SpikeService::excludedNames("X.mailsignature", true),
              (Names{"X.mailsignature", "AllSignatures.plist", "AccountsMap.plist"}));
}

// A splice is exact when `after` is `before` with one contiguous run inserted at a single place.
// `ABXYCD` passes, while `AXBCYD` (two inserts), `ABXD` (a replaced byte) and `ABC` (a removal)
// fail. `AAAA` to `AAAAA` passes even though the insert position is ambiguous.
TEST(SpikeService, ByteExactSplice) {
    const struct {
        const char* before;
        const char* after;
        bool exact;
    } cases[] = {
        {"ABCD", "ABCD", true},   {"", "XYZ", true},        {"", "", true},
        {"ABCD", "ABC", false},   {"ABCD", "ABXYCD", true}, {"ABCD", "AXBCYD", false},
        {"ABCD", "XYABCD", true}, {"ABCD", "ABCDXY", true}, {"ABCD", "ABXD", false},
        {"AAAA", "AAAAA", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpikeService::isByteExactSplice(c.before, c.after), c.exact)
            << c.before << " -> " << c.after;
}

} // namespace
} // namespace corvanelle
