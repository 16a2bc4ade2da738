// Writers of ours in separate processes at the same moment: two installers, or the installer and
// the test-signature service. One runs at a time; a loser that waits past its bound says so and
// writes nothing.
#include "CorvanelleCore/files/FileChanges.h"
#include "CorvanelleCore/files/OperationLock.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/installer/InstallerError.h"
#include "CorvanelleCore/testsig/SpikeConfig.h"
#include "CorvanelleCore/testsig/SpikeService.h"
#include "tests/support/common/ChildProcess.h"
#include "tests/support/store/InstallerHarness.h"
#include "tests/support/store/SpikeHome.h"
#include "tests/support/store/StoreChecks.h"

#include <functional>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing;

const std::string janeEmail = "jane@example.com";
// These are the names the store checks treat as ours: the installer's entry and the test service's
// entry.
const std::vector<std::string> ourNames{"Corvanelle", SpikeConfig::allowedName};

// Starts the operations in their own processes at the same moment; their answers in order: "ok"
// or the error's text.
std::vector<std::string> atOnce(const std::vector<std::function<void()>>& operations) {
    // Each child sends "ready" and then blocks until it receives "go". The parent waits for each
    // ready before starting the next child, so every process is parked before any of them runs.
    // Answers are collected in the order of the operations, not the order in which they finish.
    std::vector<std::unique_ptr<ChildProcess>> processes;
    for (const auto& operation : operations) {
        processes.push_back(std::make_unique<ChildProcess>([operation](ChildProcess::Channel& channel) {
            channel.send("ready");
            channel.receive();
            try {
                operation();
                channel.send("ok");
            } catch (const std::exception& error) {
                // A failed operation reports its exception text instead of "ok", so the caller can
                // compare the exact error.
                channel.send(error.what());
            }
            return 0;
        }));
        EXPECT_EQ(processes.back()->receive(), "ready");
    }
    for (const auto& process : processes)
        process->send("go");
    std::vector<std::string> answers;
    for (const auto& process : processes)
        answers.push_back(process->receive());
    return answers;
}

struct ConcurrentOperationsTest : ::testing::Test {
    InstallerHarness h;
    MailStore local = h.mail.store(StoreKind::local, 10);

    void SetUp() override {
        // The store starts with one entry that is not ours and two IMAP accounts, so the tests can
        // check that these are left as they were.
        local.signature(alice.uniqueId, "<p>Alice</p>", "")
            .index({alice})
            .accountsMap({MailStore::imapAccount("ACCT-JANE", janeEmail),
                          MailStore::imapAccount("ACCT-BOB", "bob@example.org")});
        // Real ids in each process: the harness's counting ids would be the same in both.
        h.installer.uuids = newUuid;
    }

    // The test service on the same home and behind the same lock as the installer.
    SpikeService service() const {
        // The state file sits two folders above the installer's own state file, under
        // `CorvanelleSpike`.
        SpikeService spike(h.mail.locator(),
                           h.stateFile().parent_path().parent_path() / "CorvanelleSpike" / "state.json",
                           false, MailStore::mailBuild, "Terminal");
        // Copying the installer's lock makes the service contend with the installer, and it also
        // picks up any shortened wait set before `service()` is called.
        spike.operationLock = h.installer.operationLock;
        return spike;
    }

    std::function<void()> install() const {
        // The lambdas capture `this`, so the fixture must outlive every process that runs them.
        return [this] { h.installer.install(InstallerHarness::request("<p>Jane</p>", janeEmail)); };
    }
    std::function<void()> remove() const {
        return [this] { h.installer.remove(); };
    }
    std::function<void()> installTest() const {
        return [this] { service().install(SpikeHome::testOptions(StoreChoice::local, janeEmail)); };
    }
    std::function<void()> removeTest() const {
        return [this] { service().removeTest(false); };
    }

    // Duplicates are counted, so a second entry with the same name shows up as 2 rather than 1.
    int entriesNamed(const std::string& name) const {
        int count = 0;
        for (const SignatureEntry& entry : indexEntries(local))
            count += entry.name == name;
        return count;
    }
};

TEST_F(ConcurrentOperationsTest, TwoInstallsAtOnceLeaveOneEntryOfOurs) {
    // The race comes out differently between runs, so it is repeated several times.
    for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        EXPECT_EQ(atOnce({install(), install()}), (std::vector<std::string>{"ok", "ok"}));
        EXPECT_EQ(entriesNamed("Corvanelle"), 1);
        const auto record = h.installer.state();
        ASSERT_TRUE(record);
        // Only the recorded id is assigned to the account, so the two installs did not leave two
        // assignments.
        EXPECT_EQ(accountSignatures(local, "ACCT-JANE"), std::vector<std::string>{record->uniqueId});
        EXPECT_EQ(storeFindings(local.dir(), ourNames), "");
        EXPECT_EQ(atOnce({remove(), remove()}), (std::vector<std::string>{"ok", "ok"}));
        EXPECT_EQ(entriesNamed("Corvanelle"), 0);
        EXPECT_EQ(storeFindings(local.dir(), ourNames), "");
    }
}

TEST_F(ConcurrentOperationsTest, TheInstallerAndTheTestServiceAtOnceNeverTangle) {
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // Both succeed, each with one entry, and the shared account ends up holding one signature
        // from each.
        EXPECT_EQ(atOnce({install(), installTest()}), (std::vector<std::string>{"ok", "ok"}));
        EXPECT_EQ(entriesNamed("Corvanelle"), 1);
        EXPECT_EQ(entriesNamed(SpikeConfig::allowedName), 1);
        EXPECT_EQ(accountSignatures(local, "ACCT-JANE").size(), 2u);
        EXPECT_EQ(storeFindings(local.dir(), ourNames), "");
        EXPECT_EQ(atOnce({remove(), removeTest()}), (std::vector<std::string>{"ok", "ok"}));
        // After both removals the index is exactly the pre-existing entry again.
        EXPECT_EQ(indexEntries(local), std::vector<SignatureEntry>{alice});
        EXPECT_EQ(accountSignatures(local, "ACCT-JANE"), std::vector<std::string>{});
        EXPECT_EQ(storeFindings(local.dir(), ourNames), "");
    }
}

// The first operation is held inside its run (in its flush); the second one's bound runs out
// and it reports busy without having made a single change.
TEST_F(ConcurrentOperationsTest, TheLoserReportsBusyAndWritesNothing) {
    struct Case {
        const char* name;
        std::function<void()> winner;
        std::function<void()> loser;
        std::string error;
    };
    const std::string busy = OperationLock::busyText;
    // The wait is set before the cases build their lambdas, so `service()` copies this 30ms bound
    // and the loser gives up quickly.
    h.installer.operationLock.wait = 30ms;
    // The installer's loser wraps the busy text in a `SIGNATURE_WRITE_FAILED` prefix, while the
    // test service reports the bare text.
    const Case cases[] = {
        {"two installs", install(), install(), "SIGNATURE_WRITE_FAILED: " + busy},
        {"install, then the test service", install(), installTest(), busy},
        {"the test service, then a removal", installTest(), remove(), "SIGNATURE_WRITE_FAILED: " + busy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At each flush the winner reports "holding" and waits, so it stays inside its run and
        // keeps the lock.
        ChildProcess winner([&](ChildProcess::Channel& channel) {
            const FileChanges::Scope held([&](const FileChanges::Change& change) {
                if (change.step == FileChanges::Step::flushFile) {
                    channel.send("holding");
                    channel.receive();
                }
            });
            c.winner();
            channel.send("done");
            return 0;
        });
        // The loser starts only after the winner is inside its first flush, which means the lock
        // is already held.
        ASSERT_EQ(winner.receive(), "holding");
        int changes = 0;
        {
            // Every file change made while the loser runs is counted; the count must stay zero.
            const FileChanges::Scope count([&](const FileChanges::Change&) { ++changes; });
            try {
                c.loser();
                ADD_FAILURE() << "the loser ran";
            } catch (const std::exception& error) {
                EXPECT_EQ(std::string(error.what()), c.error);
            }
        }
        EXPECT_EQ(changes, 0) << "the loser wrote something";
        // The winner may flush several times. Each flush is released in turn until it answers
        // "done".
        do
            winner.send("go on"); // one answer per flush of the winner
        while (winner.receive() == "holding");
        EXPECT_EQ(winner.wait(), 0);
    }
}

} // namespace
} // namespace corvanelle
