// Another program renaming its own edits of the index and the account map into place while we
// write: at exact moments inside our flush, and at random ones.
#include "CorvanelleCore/files/FileChanges.h"
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/format/AccountsMap.h"
#include "CorvanelleCore/format/SignatureIndex.h"
#include "CorvanelleCore/installer/InstallerError.h"
#include "tests/support/store/ForeignWriter.h"
#include "tests/support/store/InstallerHarness.h"
#include "tests/support/store/StoreChecks.h"

#include <chrono>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <thread>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing;
using FileChanges::Step;

const std::string janeEmail = "jane@example.com";

struct ContestedWritesTest : ::testing::Test {
    InstallerHarness h;
    MailStore local = h.mail.store(StoreKind::local, 10);

    void SetUp() override {
        local.signature(alice.uniqueId, "<p>Alice</p>", "")
            .signature(bob.uniqueId, "<p>Bob</p>", "")
            .index({alice, bob})
            .accountsMap({MailStore::imapAccount("ACCT-JANE", janeEmail),
                          MailStore::imapAccount("ACCT-BOB", "bob@example.org", {bob.uniqueId})});
    }

    ForeignWriter::Options onlyWhenTold(int turn) const {
        ForeignWriter::Options options;
        options.dir = local.dir();
        options.maxPause = std::chrono::hours(1);
        options.turns = {turn};
        options.ownSignatures = {{bob.uniqueId, bob.name}};
        return options;
    }

    // Every change the other program made is there, under its latest name.
    void expectKept(const ForeignWriter::Changes& theirs) const {
        std::map<std::string, std::string> names;
        for (const SignatureEntry& entry : indexEntries(local))
            names[entry.uniqueId] = entry.name;
        for (const auto& [uid, name] : theirs.signatures)
            EXPECT_EQ(names[uid], name) << "their signature " << uid << " was lost or renamed back";
        const AccountsMap map(FileOps::readFile(local.path("AccountsMap.plist")));
        for (const std::string& key : theirs.accounts)
            EXPECT_FALSE(map.root().find(key) == std::nullopt) << "their account " << key << " was lost";
    }

    // Our result right after a successful operation: installed and intact, or the signature
    // the record named (if any) gone entirely.
    std::string ourState(bool installed, const std::optional<InstalledSignature>& removed = {}) const {
        if (installed) {
            const SignatureHealth health = h.installer.health();
            return health == SignatureHealth::healthy(*h.installer.state()) ? "healthy" : "damaged";
        }
        if (h.installer.state())
            return "record left";
        if (!removed)
            return "removed";
        for (const SignatureEntry& entry : indexEntries(local))
            if (entry.uniqueId == removed->uniqueId)
                return "entry left";
        if (fs::exists(local.path(removed->uniqueId + ".mailsignature")))
            return "file left";
        if (!accountSignatures(local, "ACCT-JANE").empty())
            return "assignment left";
        return "removed";
    }
};

// The deterministic form of what used to lose their change: while our new index or account map
// is being flushed, they rename a signature, add one, or add an account. Ours is redone on
// theirs once and both are kept, for install and for removal alike.
TEST_F(ContestedWritesTest, TheirEditInsideOurFlushIsKeptAndOursRedoneOnIt) {
    struct Case {
        const char* name;
        int turn;         // the edit they make
        std::string file; // the file whose flush they land in
    };
    const Case cases[] = {
        {"add a signature", 0, "AllSignatures.plist"},
        {"rename a signature", 1, "AllSignatures.plist"},
        {"add an account", 2, "AccountsMap.plist"},
    };
    for (const bool removing : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (removing ? " during removal" : " during install"));
            SetUp();
            if (removing)
                h.installer.install(InstallerHarness::request("<p>Jane</p>", janeEmail));
            ForeignWriter foreign(onlyWhenTold(c.turn));
            int landed = 0;
            {
                const FileChanges::Scope slowFlush([&](const FileChanges::Change& change) {
                    if (change.step == Step::flushFile && change.path.filename() == c.file && landed++ == 0)
                        foreign.editNow();
                });
                if (removing)
                    h.installer.remove();
                else
                    h.installer.install(InstallerHarness::request("<p>Jane</p>", janeEmail));
            }
            EXPECT_EQ(landed, 2) << "refused once, written once";
            const ForeignWriter::Changes theirs = foreign.stop();
            EXPECT_EQ(theirs.edits, 1);
            expectKept(theirs);
            EXPECT_EQ(ourState(!removing), removing ? "removed" : "healthy");
            EXPECT_EQ(storeFindings(local.dir(), {"Corvanelle"}), "");
            h.installer.remove();
        }
    }
}

// When they change the file inside both of our attempts, the install fails and says so; their
// changes are all kept and no record claims an install.
TEST_F(ContestedWritesTest, AFileThatChangesUnderBothAttemptsFailsTheOperationAndKeepsTheirs) {
    ForeignWriter foreign(onlyWhenTold(2));
    const FileChanges::Scope slowFlush([&](const FileChanges::Change& change) {
        if (change.step == Step::flushFile && change.path.filename() == "AccountsMap.plist")
            foreign.editNow();
    });
    try {
        h.installer.install(InstallerHarness::request("<p>Jane</p>", janeEmail));
        FAIL() << "reported success";
    } catch (const InstallerError& error) {
        EXPECT_EQ(error.kind(), InstallerError::Kind::writeFailed);
        EXPECT_NE(error.text().find("AccountsMap.plist"), std::string::npos) << error.text();
    }
    const ForeignWriter::Changes theirs = foreign.stop();
    EXPECT_EQ(theirs.accounts.size(), 2u);
    expectKept(theirs);
    EXPECT_EQ(h.installer.state(), std::nullopt);
}

// Bounded stress: they edit at random moments (and at chosen ones inside our slowed flushes)
// while we install, update and remove in a loop. Nothing of theirs is lost; every operation of
// ours that reports success has done its work; the store ends consistent.
TEST_F(ContestedWritesTest, StressWithAnotherWriterAtRandomMoments) {
    ForeignWriter::Options options;
    options.dir = local.dir();
    options.seed = 17;
    options.maxPause = 6ms;
    options.ownSignatures = {{bob.uniqueId, bob.name}};
    ForeignWriter foreign(options);

    std::mt19937 random(17);
    int flushes = 0, toldInFlush = 0;
    std::optional<FileChanges::Scope> slowFlush;
    slowFlush.emplace([&](const FileChanges::Change& change) {
        if (change.step != Step::flushFile || change.path.parent_path() != local.dir())
            return;
        if (++flushes % 2 == 0) {
            ++toldInFlush;
            foreign.editNow();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        }
    });

    const auto deadline = std::chrono::steady_clock::now() + 2500ms;
    int operations = 0, succeeded = 0;
    std::map<std::string, int> failures;
    std::string wrongAfterSuccess;
    for (; operations < 80 && std::chrono::steady_clock::now() < deadline; ++operations) {
        const bool removing = operations % 5 == 4;
        const auto record = h.installer.state();
        try {
            if (removing)
                h.installer.remove();
            else
                h.installer.install(InstallerHarness::request(
                    "<p>Jane v" + std::to_string(operations % 3) + "</p>", janeEmail));
        } catch (const InstallerError& error) {
            ++failures[error.what()];
            EXPECT_EQ(error.kind(), InstallerError::Kind::writeFailed) << error.what();
            continue;
        }
        ++succeeded;
        foreign.pause();
        const std::string state = ourState(!removing, record);
        if (state != (removing ? "removed" : "healthy"))
            wrongAfterSuccess += "operation " + std::to_string(operations) + ": " + state + "\n";
        foreign.resume();
    }
    slowFlush.reset();
    const ForeignWriter::Changes theirs = foreign.stop();

    std::cout << "[ stress ] " << operations << " operations, " << succeeded << " succeeded, against "
              << theirs.edits << " edits of another writer, " << toldInFlush << " of them inside our flush\n";
    for (const auto& [text, count] : failures)
        std::cout << "[ stress ] failed " << count << "x: " << text << "\n";
    EXPECT_EQ(wrongAfterSuccess, "") << "an operation reported success without having done its work";
    EXPECT_GT(theirs.edits, toldInFlush) << "they also edited at moments of their own";
    expectKept(theirs);
    const InstallOutcome last = h.installer.install(InstallerHarness::request("<p>Jane</p>", janeEmail));
    EXPECT_EQ(h.installer.health(), SignatureHealth::healthy(last.installed));
    // An operation that failed midway (and said so) can leave an unlisted file of ours or an
    // account id whose entry it had already removed; finishing those on the next run is the
    // crash-recovery work, so they are not judged here.
    EXPECT_EQ(storeFindings(local.dir(), {"Corvanelle"}, false), "");
}

} // namespace
} // namespace corvanelle
