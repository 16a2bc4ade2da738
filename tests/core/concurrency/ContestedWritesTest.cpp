// Another program renaming its own edits of the index and the account map into place while we
// write: at exact moments inside our flush, and at random ones.
#include "CorvanelleCore/files/FileChanges.h"
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/format/AccountsMap.h"
#include "CorvanelleCore/format/SignatureIndex.h"
#include "CorvanelleCore/installer/InstallerError.h"
#include "CorvanelleCore/installer/InstallerRecordFile.h"
#include "CorvanelleCore/plist/Plist.h"
#include "tests/support/store/ForeignWriter.h"
#include "tests/support/store/InstallerHarness.h"
#include "tests/support/store/StoreChecks.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <sstream>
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
            if (health == SignatureHealth::healthy(*h.installer.state()))
                return "healthy";
            std::ostringstream said;
            said << "damaged: " << health;
            return said.str();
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

// Another program that edits a file of the store the way Mail does, without looking at what it
// replaces: it renames its new file over the name. It can also keep what it read at one moment
// and write that back, with a change of its own, at a later one.
struct BlindWriter {
    fs::path file;
    std::optional<Bytes> kept;
    int edits = 0;

    // Adds a signature to the index, or an account to the account map.
    Bytes changed(const Bytes& bytes) {
        ParsedPlist parsed = Plist::parse(bytes);
        const std::string n = std::to_string(++edits);
        Plist item = Plist::emptyDict();
        if (file.filename() == "AllSignatures.plist") {
            item.set("SignatureIsRich", Plist::fromBool(false));
            item.set("SignatureName", Plist::fromString("Foreign " + n));
            item.set("SignatureUniqueId", Plist::fromString("F0000000-0000-4000-8000-00000000000" + n));
            parsed.root.append(std::move(item));
        } else {
            item.set("AccountURL", Plist::fromString("imap://f" + n + "%40example.net@imap.example.net/"));
            item.set("Signatures", Plist::emptyArray());
            parsed.root.set("FOREIGN-" + n, std::move(item));
        }
        return parsed.root.serialize(parsed.format);
    }
    void renameOver(const Bytes& bytes) const {
        const fs::path temporary = file.parent_path() / ".their-edit";
        writeBytes(temporary, bytes);
        fs::rename(temporary, file);
    }
    void editNow() { renameOver(changed(FileOps::readFile(file))); }
    void keepWhatIsThere() { kept = FileOps::readFile(file); }
    void writeBackWhatItKept() { renameOver(changed(*kept)); }
};

// The platform's swap; right after each one that puts a file under `name` (an undo of ours is
// one too), `then` runs with its number, from 1.
struct AfterEachSwapOf final : FileExchange {
    std::string name;
    std::function<void(int)> then;
    mutable int swaps = 0;
    bool exchange(const fs::path& a, const fs::path& b) const override {
        const bool swapped = systemFileExchange().exchange(a, b);
        if (swapped && b.filename() == name)
            then(++swaps);
        return swapped;
    }
    bool renameNoReplace(const fs::path& a, const fs::path& b) const override {
        return systemFileExchange().renameNoReplace(a, b);
    }
};

// Our install's write of the index (or the account map) is refused twice, so the install fails:
// either they rename an edit over the file right before each swap of ours, which is then undone,
// or their edit lands while our first new file is flushed and, right after the swap of our
// second attempt, they read ours and rename their edit of it over it at once. Either way they
// read the file in the moment our new one was under its name, and write what they read back
// later, once we have taken the signature out again: our entry (or assignment) without its
// file. (The second way is how the stress below met it.) The next run, an install or a
// removal, takes it out.
TEST_F(ContestedWritesTest, WhatTheyReadWhileOurRefusedWriteWasShownAndWriteBackLaterIsTakenOut) {
    enum class Refusal { undone, replacedAtOnce };
    struct Case {
        const char* name;
        std::string file;
        Refusal refusal;
        bool failsAgain; // another install fails before the removal, this time before our swaps
        bool nextRunInstalls;
    };
    const Case cases[] = {
        {"our index entry, swap undone, next run an install", "AllSignatures.plist", Refusal::undone, false,
         true},
        {"our index entry, swap undone, next run a removal", "AllSignatures.plist", Refusal::undone, false,
         false},
        {"our index entry, replaced at once, next run an install", "AllSignatures.plist",
         Refusal::replacedAtOnce, false, true},
        {"our index entry, swap undone, failing again, next run an install", "AllSignatures.plist",
         Refusal::undone, true, true},
        {"our assignment, swap undone, next run an install", "AccountsMap.plist", Refusal::undone, false,
         true},
        {"our assignment, replaced at once, next run a removal", "AccountsMap.plist", Refusal::replacedAtOnce,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        BlindWriter them{local.path(c.file), std::nullopt, 0};
        {
            int flushes = 0;
            const FileChanges::Scope beforeOurSwap([&](const FileChanges::Change& change) {
                if (change.path.filename() != c.file)
                    return;
                if (c.refusal == Refusal::undone ? change.step == Step::exchange
                                                 : change.step == Step::flushFile && ++flushes == 1)
                    them.editNow();
            });
            AfterEachSwapOf afterOurSwap;
            afterOurSwap.name = c.file;
            afterOurSwap.then = [&](int swap) {
                if (swap != 1)
                    return;
                them.keepWhatIsThere();
                if (c.refusal == Refusal::replacedAtOnce)
                    them.editNow();
            };
            const FileChanges::ExchangeScope exchange(afterOurSwap);
            try {
                h.installer.install(InstallerHarness::request("<p>Jane</p>", janeEmail));
                ADD_FAILURE() << "reported success";
            } catch (const InstallerError& error) {
                EXPECT_EQ(error.kind(), InstallerError::Kind::writeFailed) << error.text();
            }
        }
        ASSERT_EQ(them.edits, 2) << "their edits did not come at both of our swaps";
        const auto intent = InstallerRecordFile::read(h.stateFile()).pendingInstall;
        ASSERT_TRUE(intent) << "the refused install left no record of what it was about to create";
        const std::string refusedId = intent->uniqueId;
        ASSERT_NE(them.kept->find(refusedId), std::string::npos) << "they did not read ours";
        if (c.failsAgain) {
            const FileChanges::Scope beforeOurSwap([&](const FileChanges::Change& change) {
                if (change.step == Step::flushFile && change.path.filename() == c.file)
                    them.editNow();
            });
            EXPECT_THROW(h.installer.install(InstallerHarness::request("<p>Jane</p>", janeEmail)),
                         InstallerError);
        }

        h.installer.remove();
        EXPECT_FALSE(fs::exists(local.path(refusedId + ".mailsignature")));
        const bool ourEntry = c.file == "AllSignatures.plist";
        them.writeBackWhatItKept();
        if (ourEntry)
            ASSERT_TRUE(SignatureIndex(FileOps::readFile(local.path(c.file))).indexOfUniqueId(refusedId));
        else
            ASSERT_EQ(accountSignatures(local, "ACCT-JANE"), std::vector<std::string>{refusedId});

        if (c.nextRunInstalls) {
            const InstallOutcome next =
                h.installer.install(InstallerHarness::request("<p>Jane</p>", janeEmail));
            EXPECT_NE(next.installed.uniqueId, refusedId);
            EXPECT_EQ(h.installer.health(), SignatureHealth::healthy(next.installed));
            EXPECT_EQ(accountSignatures(local, "ACCT-JANE"),
                      std::vector<std::string>{next.installed.uniqueId});
        } else {
            h.installer.remove();
            EXPECT_EQ(accountSignatures(local, "ACCT-JANE"), std::vector<std::string>{});
        }
        EXPECT_EQ(storeFindings(local.dir(), {"Corvanelle"}), "");
        const std::string theirLast = std::to_string(them.edits);
        if (ourEntry)
            EXPECT_TRUE(SignatureIndex(FileOps::readFile(local.path(c.file)))
                            .indexOfUniqueId("F0000000-0000-4000-8000-00000000000" + theirLast));
        else
            EXPECT_NE(FileOps::readFile(local.path(c.file)).find("FOREIGN-" + theirLast), std::string::npos);
        // Once a run has looked again, nothing of ours is recorded any more.
        h.installer.remove();
        h.installer.remove();
        EXPECT_FALSE(fs::exists(h.stateFile()));
    }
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
