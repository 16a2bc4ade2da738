/*
 * Tests the report rules on their own and through the engine: which error codes a report carries,
 * when a report is due, and what the engine keeps when reporting fails. codesToSend and isDue are
 * checked against case tables. The engine tests start from a settled state with a fake installer
 * that answers healthy. They then advance the harness clock or point the state at a closed port,
 * and read back the reports the fake server received along with the engine's state.
 */
#include "CorvanelleHelperKit/engine/ReportRules.h"
#include "tests/support/server/ClosedPort.h"
#include "tests/support/server/SyncEngineHarness.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;
using Codes = std::vector<std::string>;
using testing::FakeInstaller;
using testing::payload;
using testing::reportAnswer;
using testing::reportPath;
using testing::SyncEngineHarness;

// Codes keep their first-seen order and duplicates are dropped. At most ten distinct codes are
// kept, and when the network flag is set NETWORK takes one of those ten places at the end, unless
// it is already listed or no place is left.
TEST(ReportRules, CodesToSend) {
    struct Case {
        Codes errors;
        bool network;
        Codes sent;
    };
    const Case cases[] = {
        {{}, false, {}},
        {{}, true, {"NETWORK"}},
        {{"ICLOUD_OVERWRITE", "MAIL_LOCKED"}, true, {"ICLOUD_OVERWRITE", "MAIL_LOCKED", "NETWORK"}},
        // A code given twice is sent once, at its first place.
        {{"B", "A", "B", "NETWORK"}, true, {"B", "A", "NETWORK"}},
        // Only the first ten distinct codes; duplicates do not use up places.
        {{"1", "2", "1", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
         true,
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9"},
         true,
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "NETWORK"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReportRules::codesToSend(c.errors, c.network), c.sent);
}

TEST(ReportRules, IsDue) {
    // Baseline: reported an hour ago with codes A, B and checksum c1. Each case changes one thing
    // from this.
    const TimePoint now = testing::ManualClock::defaultStart;
    HelperState reported;
    reported.lastReportAt = now - 1h;
    reported.lastReportedErrors = Codes{"A", "B"};
    reported.lastReportedChecksum = "c1";

    // The defaults match the baseline, so a case that overrides nothing is not due.
    struct Case {
        const char* name;
        bool wrote = false;
        bool repaired = false;
        Codes codes = {"A", "B"};
        std::optional<std::string> checksum = "c1";
        std::function<void(HelperState&)> change = [](HelperState&) {};
        bool due = false;
    };
    // A report is due after a write or repair, when none was ever sent, when more than 86400 s
    // have passed (exactly 86400 is not enough), when the codes differ in content or order, or
    // when the checksum changes, appears or disappears. A missing earlier code list counts as
    // equal to an empty one. lastReportAt at TimePoint::max must read as not due and at
    // TimePoint::min as due, so the age check has to hold at both ends.
    const Case cases[] = {
        {.name = "nothing changed"},
        {.name = "wrote", .wrote = true, .due = true},
        {.name = "repaired", .repaired = true, .due = true},
        {.name = "never reported", .change = [](HelperState& s) { s.lastReportAt.reset(); }, .due = true},
        {.name = "exactly a day", .change = [now](HelperState& s) { s.lastReportAt = now - 86400s; }},
        {.name = "a day and a second",
         .change = [now](HelperState& s) { s.lastReportAt = now - 86401s; },
         .due = true},
        {.name = "the end of time", .change = [](HelperState& s) { s.lastReportAt = TimePoint::max(); }},
        {.name = "the start of time",
         .change = [](HelperState& s) { s.lastReportAt = TimePoint::min(); },
         .due = true},
        {.name = "codes reordered", .codes = {"B", "A"}, .due = true},
        {.name = "a code fewer", .codes = {"A"}, .due = true},
        {.name = "none reported, none now",
         .codes = {},
         .change = [](HelperState& s) { s.lastReportedErrors.reset(); }},
        {.name = "none reported, one now",
         .codes = {"A"},
         .change = [](HelperState& s) { s.lastReportedErrors.reset(); },
         .due = true},
        {.name = "another checksum", .checksum = "c2", .due = true},
        {.name = "checksum gone", .checksum = std::nullopt, .due = true},
        {.name = "checksum new",
         .change = [](HelperState& s) { s.lastReportedChecksum.reset(); },
         .due = true},
        {.name = "no checksum either time",
         .checksum = std::nullopt,
         .change = [](HelperState& s) { s.lastReportedChecksum.reset(); }},
    };
    for (const Case& c : cases) {
        // Failures are tagged with the case name, since all cases share one assertion.
        SCOPED_TRACE(c.name);
        // Each case works on a fresh copy of the baseline so one change cannot leak into the next.
        HelperState state = reported;
        c.change(state);
        EXPECT_EQ(ReportRules::isDue(c.wrote, c.repaired, c.codes, c.checksum, state, now), c.due);
    }
}

// A settled Mac reports once a day: not after exactly 86400 s, but one second later.
TEST(SyncEngineReport, DailyReportAfterMoreThanADay) {
    // Shows the daily report rule deciding alone: exactly 86400 s after the last report nothing is
    // sent, one second later one report goes out, and an immediate further sync sends nothing.
    SyncEngineHarness h;
    h.server.script("POST", reportPath, reportAnswer(true));
    h.fake->healthAnswer = SignatureHealth::healthy(FakeInstaller::sampleRecord("c1"));
    HelperState state = h.settledState(payload("c1"));
    // Pushing the next fetch 48 h ahead keeps these syncs from fetching.
    state.nextFetchAt = h.clock.now() + 48h;
    SyncEngine& engine = h.start(state);

    h.clock.advance(86400s);
    EXPECT_EQ(engine.sync(false, false), HelperStatus::upToDate());
    EXPECT_TRUE(h.reports().empty());

    h.clock.advance(1s);
    EXPECT_EQ(engine.sync(false, false), HelperStatus::upToDate());
    const auto reports = h.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (ReportBody{"2.0.0", "Debian 12", 1, "c1", false, {}}));
    // lastReportAt moves to the send time, which is why the sync right after sends nothing.
    EXPECT_EQ(engine.state().lastReportAt, h.clock.now());

    engine.sync(false, false);
    EXPECT_EQ(h.reports().size(), 1u);
}

// A report that fails keeps the bookkeeping; a network failure is reported next time, once.
TEST(SyncEngineReport, FailedReportsAreDecidedAgainNextTime) {
    // A report that fails at the network level or with a 500 changes no bookkeeping and keeps
    // networkFailedSinceReport set. The first report that succeeds carries NETWORK, clears the
    // flag and records its codes and checksum. The next sync sends an empty list because it
    // differs from the recorded one, and after that nothing is due.
    SyncEngineHarness h;
    testing::ClosedPort closed;
    h.fake->healthAnswer = SignatureHealth::healthy(FakeInstaller::sampleRecord("c1"));
    HelperState state = h.settledState(payload("c1"));
    state.lastReportedChecksum = "c0"; // so a report is due
    const std::string server = *state.baseURL;
    // The flag checked below shows that this address fails as a network failure.
    state.baseURL = closed.baseURL();
    SyncEngine& engine = h.start(state);

    engine.sync(false, false);
    EXPECT_TRUE(engine.state().networkFailedSinceReport);
    EXPECT_EQ(engine.state().lastReportedChecksum, "c0");
    EXPECT_EQ(engine.state().lastReportAt, state.lastReportAt);

    // The server is back, but refuses once with a 500: still nothing recorded.
    h.server.script("POST", reportPath, testing::errorAnswer(500, "oops"));
    h.server.script("POST", reportPath, reportAnswer(true));
    HelperState reachable = engine.state();
    reachable.baseURL = server;
    // A fresh engine from the current state with the working server restored, so the kept flag
    // carries over.
    SyncEngine& again = h.start(reachable);
    again.sync(false, false);
    EXPECT_TRUE(again.state().networkFailedSinceReport);
    EXPECT_EQ(again.state().lastReportedChecksum, "c0");

    again.sync(false, false);
    const auto reports = h.reports();
    // The count includes the body the server refused with a 500, so the accepted report is the
    // second one.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].errors, Codes{"NETWORK"});
    EXPECT_FALSE(again.state().networkFailedSinceReport);
    EXPECT_EQ(again.state().lastReportedErrors, Codes{"NETWORK"});
    EXPECT_EQ(again.state().lastReportedChecksum, "c1");

    // NETWORK is gone from the list now, which differs from the last one: reported once more.
    again.sync(false, false);
    ASSERT_EQ(h.reports().size(), 3u);
    EXPECT_EQ(h.reports()[2].errors, Codes{});
    again.sync(false, false);
    EXPECT_EQ(h.reports().size(), 3u);
}

} // namespace
} // namespace corvanelle
