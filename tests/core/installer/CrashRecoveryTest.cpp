#include "CorvanelleCore/files/DirectoryListing.h"
#include "CorvanelleCore/files/FileChanges.h"
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/TemporaryFiles.h"
#include "CorvanelleCore/format/AccountsMap.h"
#include "CorvanelleCore/format/MailSignatureFile.h"
#include "CorvanelleCore/format/SignatureIndex.h"
#include "CorvanelleCore/testsig/SpikeConfig.h"
#include "tests/support/store/InstallerHarness.h"
#include "tests/support/store/SpikeHome.h"

#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using FileChanges::Step;
using testing::InstallerHarness;
using testing::MailStore;
using testing::SpikeHome;

// ---- Operations stopped at every change, then run again -------------------------------------

// What belongs to someone else in one signatures folder: every file but the index, the account
// map and files carrying our marker; the index entries not of ours; each account's signatures
// without our ids.
struct OthersView {
    std::map<std::string, Bytes> files;
    std::vector<SignatureEntry> entries;
    std::map<std::string, std::vector<std::string>> accounts;
    friend bool operator==(const OthersView&, const OthersView&) = default;
    friend void PrintTo(const OthersView& view, std::ostream* out) {
        *out << "files {";
        for (const auto& [name, bytes] : view.files)
            *out << " " << name << ":" << bytes.size();
        *out << " } entries {";
        for (const SignatureEntry& entry : view.entries)
            *out << " " << entry.uniqueId << "/" << entry.name;
        *out << " } accounts {";
        for (const auto& [key, ids] : view.accounts)
            *out << " " << key << ":" << ::testing::PrintToString(ids);
        *out << " }";
    }
};

bool carries(const Bytes& file, std::string_view marker) {
    try {
        return MailSignatureFile::parse(file).html.find(marker) != std::string::npos;
    } catch (...) {
        return false;
    }
}

// A crash test world: one temporary home with Mail's stores, our marker and the names we write,
// the operation under test and the removal that ends our presence.
struct World {
    virtual ~World() = default;
    virtual fs::path home() const = 0;
    virtual std::string marker() const = 0;    // in our signature files
    virtual std::string entryName() const = 0; // of our index entries
    virtual std::vector<fs::path> folders() const = 0;
    virtual fs::path folderInUse() const = 0;
    virtual fs::path accountsMap() const = 0;
    virtual void arrange() = 0;
    virtual void operation() = 0;
    virtual void removal() = 0;
    virtual std::string healthProblem() = 0; // empty when the signature is healthy
    virtual bool recordExists() const = 0;
    // The run after the stop: the same operation again unless the world says otherwise.
    virtual void nextRun() { operation(); }
    // Whether the next run leaves nothing of ours (a removal), or one signature in use.
    virtual bool endsRemoved() const { return false; }
    // Ids of ours that only a record still knows: their store folder is gone.
    virtual std::set<std::string> oursInNoFolder() const { return {}; }
    // Every file of each folder as the operation leaves it when nothing cuts it short, where the
    // world can tell; the table then asks for these bytes after the stop and the next run.
    virtual std::map<fs::path, std::map<std::string, Bytes>> uncutOutcome() const { return {}; }
};

std::vector<SignatureEntry> entriesIn(const fs::path& dir) {
    try {
        return SignatureIndex(FileOps::readFile(dir / "AllSignatures.plist")).entries();
    } catch (...) {
        return {};
    }
}

// The ids of ours in a folder: entries under our name, and files carrying our marker.
std::set<std::string> oursIn(const World& world, const fs::path& dir) {
    std::set<std::string> ours;
    for (const SignatureEntry& entry : entriesIn(dir))
        if (entry.name == world.entryName())
            ours.insert(entry.uniqueId);
    std::error_code ignored;
    for (const auto& item : fs::directory_iterator(dir, ignored)) {
        const std::string name = item.path().filename().string();
        if (name.ends_with(".mailsignature") && carries(FileOps::readFile(item.path()), world.marker()))
            ours.insert(name.substr(0, name.size() - 14));
    }
    return ours;
}

OthersView othersIn(const World& world, const fs::path& dir, const std::set<std::string>& ours) {
    OthersView view;
    for (const auto& [name, bytes] : testing::folderBytes(dir)) {
        if (name == "AllSignatures.plist" || name == "AccountsMap.plist" ||
            (name.ends_with(".mailsignature") && carries(bytes, world.marker())))
            continue;
        view.files.emplace(name, bytes);
    }
    for (const SignatureEntry& entry : entriesIn(dir))
        if (!ours.contains(entry.uniqueId))
            view.entries.push_back(entry);
    if (fs::exists(dir / "AccountsMap.plist")) {
        const AccountsMap map(FileOps::readFile(dir / "AccountsMap.plist"));
        for (const MailAccount& account : map.mailAccounts())
            for (const std::string& key : map.accountKeysForEmail(account.email)) {
                std::vector<std::string> ids;
                for (const std::string& id : map.signaturesForAccount(key))
                    if (!ours.contains(id))
                        ids.push_back(id);
                view.accounts[key] = ids;
            }
    }
    return view;
}

std::vector<std::string> temporaryFilesUnder(const fs::path& home) {
    std::vector<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(home))
        if (TemporaryFiles::targetOf(item.path().filename().string()))
            found.push_back(item.path().string());
    return found;
}

std::set<std::string> mapIds(const World& world) {
    std::set<std::string> ids;
    if (!fs::exists(world.accountsMap()))
        return ids;
    const AccountsMap map(FileOps::readFile(world.accountsMap()));
    for (const MailAccount& account : map.mailAccounts())
        for (const std::string& key : map.accountKeysForEmail(account.email))
            for (const std::string& id : map.signaturesForAccount(key))
                ids.insert(id);
    return ids;
}

// ---- The installer's worlds ----

const std::string janeEmail = "jane@example.com";

struct InstallerWorld : World {
    InstallerHarness h;
    MailStore local = h.mail.store(StoreKind::local, 10);
    PlistFormat format = PlistFormat::xml;

    InstallerWorld() { h.installer.uuids = newUuid; } // ids of a crashed run never come again
    fs::path home() const override { return h.mail.home(); }
    std::string marker() const override { return MailSignatureFile::productMarker; }
    std::string entryName() const override { return "Corvanelle"; }
    std::vector<fs::path> folders() const override {
        std::vector<fs::path> dirs{local.dir()};
        if (fs::exists(h.mail.locator().root(StoreKind::icloud)))
            dirs.push_back(h.mail.store(StoreKind::icloud, 10).dir());
        return dirs;
    }
    fs::path folderInUse() const override { return *h.installer.resolveStore().signaturesDir; }
    fs::path accountsMap() const override { return local.path("AccountsMap.plist"); }
    void arrange() override {
        local.signature(testing::alice.uniqueId, "<p>Alice</p>", "")
            .signature(testing::bob.uniqueId, "<p>Bob</p>", "")
            .index({testing::alice, testing::bob}, format)
            .write("notes.txt", "not Mail's\n")
            .accountsMap(
                {MailStore::imapAccount("ACCT-ALICE", "alice@example.com", {testing::alice.uniqueId}),
                 MailStore::imapAccount("ACCT-JANE", janeEmail)},
                format);
    }
    void install(const std::string& html) { h.installer.install(InstallerHarness::request(html, janeEmail)); }
    void operation() override { install("<p>Jane Doe</p>"); }
    void removal() override { h.installer.remove(); }
    std::string healthProblem() override {
        const SignatureHealth health = h.installer.health();
        const auto record = health.installed();
        return record && health == SignatureHealth::healthy(*record) ? "" : ::testing::PrintToString(health);
    }
    bool recordExists() const override { return fs::exists(h.stateFile()); }
};

struct BinaryStoreInstall : InstallerWorld {
    BinaryStoreInstall() { format = PlistFormat::binary; }
};

struct Update : InstallerWorld {
    void arrange() override {
        InstallerWorld::arrange();
        install("<p>Jane, version 1</p>");
    }
};

struct Repair : InstallerWorld {
    void arrange() override {
        InstallerWorld::arrange();
        install("<p>Jane Doe</p>");
        // Mail dropped our entry and the assignment; someone edited our file.
        const InstalledSignature record = *h.installer.state();
        local.index({testing::alice, testing::bob}, format);
        local.accountsMap(
            {MailStore::imapAccount("ACCT-ALICE", "alice@example.com", {testing::alice.uniqueId}),
             MailStore::imapAccount("ACCT-JANE", janeEmail)},
            format);
        testing::writeBytes(record.fileURL(), FileOps::readFile(record.fileURL()) + "<p>PS</p>\n");
    }
};

// The removal of a signature installed into the world `Store` arranges.
template <class Store> struct RemovalFrom : Store {
    void arrange() override {
        Store::arrange();
        this->install("<p>Jane Doe</p>");
    }
    void operation() override { this->removal(); }
    bool endsRemoved() const override { return true; }
};

using Removal = RemovalFrom<InstallerWorld>;

// iCloud takes over with an index of its own, newer than the local one.
void iCloudTakesOver(const InstallerHarness& h) {
    MailStore icloud = h.mail.store(StoreKind::icloud, 10);
    icloud.signature(testing::carol.uniqueId, "<p>Carol</p>", "").index({testing::carol});
    fs::last_write_time(icloud.path("AllSignatures.plist"),
                        fs::file_time_type::clock::now() + std::chrono::hours(1));
}

struct MoveToICloud : InstallerWorld {
    void arrange() override {
        InstallerWorld::arrange();
        install("<p>Jane Doe</p>");
        iCloudTakesOver(h);
    }
};

// The signature goes to iCloud while the account map stays in the local store.
struct ICloudInstall : InstallerWorld {
    void arrange() override {
        InstallerWorld::arrange();
        iCloudTakesOver(h);
    }
};

using ICloudRemoval = RemovalFrom<ICloudInstall>;

// The user disconnects and connects again: a removal cut short, then an install.
struct RemovalThenInstall : Removal {
    void nextRun() override { install("<p>Jane Doe</p>"); }
    bool endsRemoved() const override { return false; }
};

// An install cut short, then a removal.
struct InstallThenRemoval : InstallerWorld {
    void nextRun() override { removal(); }
    bool endsRemoved() const override { return true; }
};

// An install cut short, then iCloud takes over before the next run.
struct StoreChangeAfterInstall : InstallerWorld {
    void nextRun() override {
        iCloudTakesOver(h);
        operation();
    }
};

// ---- The test service's worlds ----

struct SpikeWorld : World {
    SpikeHome home_;
    MailStore local = home_.localStoreWithOthers();
    SpikeService service() const {
        SpikeService service = home_.service();
        service.uuids = newUuid;
        return service;
    }
    fs::path home() const override { return home_.home(); }
    std::string marker() const override { return MailSignatureFile::marker; }
    std::string entryName() const override { return SpikeConfig::allowedName; }
    std::vector<fs::path> folders() const override { return {local.dir()}; }
    fs::path folderInUse() const override { return local.dir(); }
    fs::path accountsMap() const override { return local.path("AccountsMap.plist"); }
    void arrange() override {}
    void operation() override { service().install(SpikeHome::testOptions(StoreChoice::local, "bob")); }
    void removal() override { service().removeTest(false); }
    std::string healthProblem() override {
        const VerifyReport report = service().verify().second;
        return report.ok() && report.accountAssigned == true ? "" : "verify: not ok";
    }
    bool recordExists() const override { return fs::exists(home_.stateURL()); }
};

// A test-signature install cut short in the local store, then one into iCloud.
struct SpikeInstallThenICloud : SpikeWorld {
    bool inICloud = false;
    std::vector<fs::path> folders() const override {
        if (!inICloud)
            return {local.dir()};
        return {local.dir(), home_.mail().store(StoreKind::icloud).dir()};
    }
    fs::path folderInUse() const override { return folders().back(); }
    void nextRun() override {
        home_.icloudStoreWithOthers();
        inICloud = true;
        service().install(SpikeHome::testOptions(StoreChoice::icloud, "bob"));
    }
};

struct SpikeRemoval : SpikeWorld {
    void arrange() override { SpikeWorld::operation(); }
    void operation() override { removal(); }
    void nextRun() override {
        if (recordExists())
            removal();
    }
    bool endsRemoved() const override { return true; }
};

// A removal of a test signature in iCloud cut short, then an install there without an account:
// the local account map is edited by the removal only, and a temporary of it still goes.
struct SpikeICloudRemovalThenInstallWithoutAccount : SpikeRemoval {
    std::vector<fs::path> folders() const override {
        return {local.dir(), home_.mail().store(StoreKind::icloud).dir()};
    }
    fs::path folderInUse() const override { return folders().back(); }
    void arrange() override {
        home_.icloudStoreWithOthers();
        service().install(SpikeHome::testOptions(StoreChoice::icloud, "bob"));
    }
    void nextRun() override { service().install(SpikeHome::testOptions(StoreChoice::icloud)); }
    bool endsRemoved() const override { return false; }
    std::string healthProblem() override {
        const VerifyReport report = service().verify().second;
        return report.ok() ? "" : "verify: not ok"; // assigned or not, as far as the removal got
    }
};

// A test signature in iCloud, assigned in the local account map; then iCloud is turned off and
// its container is gone. The removal has only the assignment and the state left to take out.
struct SpikeRemovalFromAGoneStore : SpikeRemoval {
    std::string installed;
    std::map<std::string, Bytes> arranged; // the local store before the removal
    void arrange() override {
        home_.icloudStoreWithOthers();
        installed = service().install(SpikeHome::testOptions(StoreChoice::icloud, "bob")).state.uniqueId;
        fs::remove_all(home_.mail().root(StoreKind::icloud));
        arranged = testing::folderBytes(local.dir());
    }
    std::set<std::string> oursInNoFolder() const override { return {installed}; }
    // One edit of the account map, nothing else.
    std::map<fs::path, std::map<std::string, Bytes>> uncutOutcome() const override {
        std::map<std::string, Bytes> files = arranged;
        files["AccountsMap.plist"] = AccountsMap(files.at("AccountsMap.plist")).unassigning(installed);
        return {{local.dir(), files}};
    }
};

struct SpikeRemovalThenInstall : SpikeRemoval {
    void nextRun() override { SpikeWorld::operation(); }
    bool endsRemoved() const override { return false; }
};

// ---- The table ----

constexpr int stoppedAtChange = 70;
constexpr int ranToTheEnd = 71;

// Runs the world's operation in a child that ends itself right before its k-th change. Returns
// whether the operation ran to its end without reaching change k.
bool runStoppedBeforeChange(World& world, int k) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        int changes = 0;
        const FileChanges::Scope stop([&](const FileChanges::Change& change) {
            // Flushes change nothing that a stop could leave half done.
            if (change.step == Step::flushFile || change.step == Step::flushFolder)
                return;
            if (++changes == k)
                ::_exit(stoppedAtChange);
        });
        try {
            world.operation();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(ranToTheEnd);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != stoppedAtChange && WEXITSTATUS(status) != ranToTheEnd))
        throw std::runtime_error("the operation failed in the child before change " + std::to_string(k));
    return WEXITSTATUS(status) == ranToTheEnd;
}

// Checks what must hold once the operation has been run again after the stop.
void expectInstalledOnce(World& world, const std::map<fs::path, OthersView>& others) {
    EXPECT_EQ(temporaryFilesUnder(world.home()), std::vector<std::string>{});
    const fs::path inUse = world.folderInUse();
    std::set<std::string> ours;
    for (const fs::path& dir : world.folders()) {
        const std::set<std::string> here = oursIn(world, dir);
        ours.insert(here.begin(), here.end());
    }
    for (const fs::path& dir : world.folders()) {
        const std::set<std::string> here = oursIn(world, dir);
        EXPECT_EQ(othersIn(world, dir, ours), others.at(dir)) << dir << ": something not ours changed";
        if (dir == inUse) {
            ASSERT_EQ(here.size(), 1u) << "one signature of ours in the store Mail uses";
            std::size_t listed = 0;
            for (const SignatureEntry& entry : entriesIn(dir))
                listed += entry.uniqueId == *here.begin();
            EXPECT_EQ(listed, 1u) << "listed exactly once";
            EXPECT_TRUE(fs::exists(dir / (*here.begin() + ".mailsignature")));
        } else {
            EXPECT_EQ(here, std::set<std::string>{}) << dir << ": ours left in a store Mail does not use";
        }
    }
    for (const std::string& id : mapIds(world)) {
        bool named = false;
        for (const SignatureEntry& entry : entriesIn(inUse))
            named = named || entry.uniqueId == id;
        for (const fs::path& dir : world.folders())
            for (const SignatureEntry& entry : entriesIn(dir))
                named = named || (entry.uniqueId == id && !ours.contains(id));
        EXPECT_TRUE(named) << "the account map names " << id << ", which no signature has";
    }
    EXPECT_EQ(world.healthProblem(), "");
}

void expectRemoved(World& world, const std::map<fs::path, OthersView>& others,
                   const std::set<std::string>& idsBefore) {
    EXPECT_EQ(temporaryFilesUnder(world.home()), std::vector<std::string>{});
    for (const fs::path& dir : world.folders()) {
        EXPECT_EQ(oursIn(world, dir), std::set<std::string>{}) << dir;
        EXPECT_EQ(othersIn(world, dir, {}), others.at(dir)) << dir;
    }
    EXPECT_EQ(mapIds(world), idsBefore) << "an id of ours left in the account map";
    EXPECT_FALSE(world.recordExists());
}

template <class W> std::unique_ptr<World> make() {
    return std::make_unique<W>();
}

// One row per operation, each a test of its own so that they run side by side.
struct Operation {
    const char* name; // the test's name
    std::unique_ptr<World> (*make)();
    friend void PrintTo(const Operation& op, std::ostream* out) { *out << op.name; }
};

class CrashRecovery : public ::testing::TestWithParam<Operation> {};

TEST_P(CrashRecovery, EveryStopBeforeAChangeIsPutRightByTheNextRun) {
    const Operation& op = GetParam();
    constexpr int maxChanges = 60; // far more than any operation makes; bounds the loop
    int k = 1;
    for (; k <= maxChanges; ++k) {
        SCOPED_TRACE(std::string(op.name) + ", stopped before change " + std::to_string(k));
        const std::unique_ptr<World> world = op.make();
        world->arrange();
        // Someone else's view of every folder, and the account map's ids, before the operation.
        std::set<std::string> oursBefore = world->oursInNoFolder();
        for (const fs::path& dir : world->folders())
            for (const std::string& id : oursIn(*world, dir))
                oursBefore.insert(id);
        std::map<fs::path, OthersView> others;
        for (const fs::path& dir : world->folders())
            others[dir] = othersIn(*world, dir, oursBefore);
        const std::set<std::string> idsBefore = [&] {
            std::set<std::string> ids = mapIds(*world);
            for (const std::string& id : oursBefore)
                ids.erase(id);
            return ids;
        }();
        const bool completed = runStoppedBeforeChange(*world, k);
        world->nextRun();
        if (!world->endsRemoved()) {
            // A store that appears during the move has someone else's files too.
            for (const fs::path& dir : world->folders())
                if (!others.contains(dir))
                    others[dir] = othersIn(*world, dir, oursIn(*world, dir));
            expectInstalledOnce(*world, others);
            world->removal();
        }
        expectRemoved(*world, others, idsBefore);
        for (const auto& [dir, files] : world->uncutOutcome())
            EXPECT_EQ(testing::folderBytes(dir), files) << dir << ": not as an uncut run leaves it";
        if (completed || HasFailure())
            break; // one stop point that goes wrong says enough
    }
    EXPECT_LT(k, maxChanges) << op.name << " never ran to its end";
    std::cout << op.name << ": " << k - 1 << " changes, each one a stop point\n";
}

INSTANTIATE_TEST_SUITE_P(
    Operations, CrashRecovery,
    ::testing::Values(Operation{"InstallIntoAnXmlStore", make<InstallerWorld>},
                      Operation{"InstallIntoABinaryStore", make<BinaryStoreInstall>},
                      Operation{"UpdateToANewVersion", make<Update>}, Operation{"Repair", make<Repair>},
                      Operation{"Removal", make<Removal>},
                      Operation{"MoveFromTheLocalStoreToICloud", make<MoveToICloud>},
                      Operation{"InstallIntoICloud", make<ICloudInstall>},
                      Operation{"RemovalFromICloud", make<ICloudRemoval>},
                      Operation{"RemovalCutShortThenInstall", make<RemovalThenInstall>},
                      Operation{"InstallCutShortThenRemoval", make<InstallThenRemoval>},
                      Operation{"InstallCutShortThenICloudTakesOver", make<StoreChangeAfterInstall>},
                      Operation{"TestSignatureInstall", make<SpikeWorld>},
                      Operation{"TestSignatureInstallCutShortThenOneIntoICloud",
                                make<SpikeInstallThenICloud>},
                      Operation{"TestSignatureRemoval", make<SpikeRemoval>},
                      Operation{"TestSignatureRemovalCutShortThenInstall", make<SpikeRemovalThenInstall>},
                      Operation{"TestSignatureRemovalFromICloudCutShortThenInstallWithoutAccount",
                                make<SpikeICloudRemovalThenInstallWithoutAccount>},
                      Operation{"TestSignatureRemovalFromAGoneStore", make<SpikeRemovalFromAGoneStore>}),
    [](const ::testing::TestParamInfo<Operation>& info) { return std::string(info.param.name); });

} // namespace
} // namespace corvanelle
