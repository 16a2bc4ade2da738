#include "Corvanelle/app/AppModel.h"

#include "Corvanelle/linux/LogindSleepEvents.h"
#include "Corvanelle/linux/ProcProcess.h"
#include "Corvanelle/linux/XdgAutostartEntry.h"
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/util/Uuid.h"
#include "CorvanelleHelperKit/linux/KeychainTokenStore.h"
#include "tests/app/support/AppModelHarness.h"
#include "tests/app/support/DesktopBus.h"
#include "tests/app/support/EventLoop.h"
#include "tests/app/support/LogCapture.h"
#include "tests/support/common/MailProcessLock.h"
#include "tests/support/common/MailStandIn.h"
#include "tests/support/common/Subreaper.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"
#include "tests/support/server/ClosedPort.h"
#include "tests/support/server/TestKeyring.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;
using Operation = EngineWorker::Operation;
using testing::AppModelHarness;
using testing::FakeServer;
using testing::registerPath;
using testing::reportPath;
using testing::signaturePath;
using testing::spinFor;
using testing::spinUntil;

std::filesystem::path ourFile(const AppModelHarness& h) {
    return h.local.path(testing::InstallerHarness::uuid(1) + ".mailsignature");
}

TEST(AppModel, ConnectInstallsArmsAndFollowsTheEngine) {
    AppModelHarness h;
    AppModel& model = h.buildConnected();

    EXPECT_EQ(h.requests(registerPath).size(), 1u);
    EXPECT_EQ(h.requests(signaturePath).size(), 1u);
    EXPECT_EQ(model.status(), HelperStatus::upToDate());
    EXPECT_TRUE(model.lastCheck());
    EXPECT_FALSE(model.busy());
    EXPECT_FALSE(model.connectError());
    EXPECT_EQ(model.firstName(), "Ann");
    EXPECT_TRUE(std::filesystem::exists(ourFile(h)));

    // Armed: the signature's files and its folder are watched, and the fetch timer waits for
    // the next fetch an hour from the engine's clock.
    ASSERT_TRUE(model.watcher());
    const auto& installed = model.engine().installed;
    ASSERT_TRUE(installed);
    EXPECT_EQ(model.watcher()->watched(),
              (std::vector<std::filesystem::path>{h.local.dir(), h.local.path("AllSignatures.plist"),
                                                  ourFile(h), *installed->accountsMapPath}))
        << "the store folder is the record's folder, so it is watched once";
    EXPECT_EQ(model.watcher()->activeWatches(), 4u);
    EXPECT_TRUE(model.fetchTimer().isActive());
    ASSERT_TRUE(model.fetchTimerPlan());
    EXPECT_EQ(model.fetchTimerPlan()->interval, 3600s);
    EXPECT_EQ(model.fetchTimer().interval(), 3'600'000);
}

// The automatic triggers: each starts exactly one sync, which sends the signature requests
// listed (a forced fetch asks the server; otherwise the fetch is not due yet).
TEST(AppModel, EachTriggerStartsOneSync) {
    using Step = std::function<void(AppModelHarness&, testing::DesktopBus&)>;
    const Step nothing = [](AppModelHarness&, testing::DesktopBus&) {};
    // The observers start with the model; its launch sync is not the trigger's.
    const Step launchedWithMail = [](AppModelHarness& h, testing::DesktopBus&) {
        *h.mailProcesses = {4242};
        h.model().start();
        h.waitForSyncs(1);
    };
    const Step launchedWithoutMail = [](AppModelHarness& h, testing::DesktopBus&) {
        h.model().start();
        h.waitForSyncs(1);
    };
    struct Case {
        const char* trigger;
        Step prepare;
        Step fire;
        int syncs;
        std::size_t fetches;
        double fetchTimerScale = 1.0;
    };
    const Case cases[] = {
        {"launch", nothing, [](AppModelHarness& h, testing::DesktopBus&) { h.model().start(); }, 1, 1},
        {"wake from sleep", launchedWithoutMail,
         [](AppModelHarness&, testing::DesktopBus& bus) {
             bus.control("logind", "PrepareForSleep", {false});
         },
         1, 1},
        {"going to sleep", launchedWithoutMail,
         [](AppModelHarness&, testing::DesktopBus& bus) { bus.control("logind", "PrepareForSleep", {true}); },
         0, 0},
        {"Mail quit", launchedWithMail,
         [](AppModelHarness& h, testing::DesktopBus&) { h.mailProcesses->clear(); }, 1, 0},
        {"Mail launched", launchedWithoutMail,
         [](AppModelHarness& h, testing::DesktopBus&) { *h.mailProcesses = {4242}; }, 1, 0},
        // One fetch-timer second lasts 10 ms: the timer armed by the connect (an hour) cannot
        // fire before the clock moves past the next fetch; re-armed then, it fires at its
        // shortest (30 s, here 300 ms). The signature fetched asks for a week between fetches,
        // so the timer armed after this sync cannot fire while the test looks for more syncs.
        {"fetch timer", nothing,
         [](AppModelHarness& h, testing::DesktopBus&) {
             h.server.rescript("GET", signaturePath,
                               testing::signatureAnswer(testing::payload("c1", 1, false, 7 * 24 * 3600)));
             h.clock.advance(3601s);
             h.model().rearm();
         },
         1, 1, 0.01},
        {"Mail's signature file edited", nothing,
         [](AppModelHarness& h, testing::DesktopBus&) {
             spinFor(200ms); // past the mute that follows every sync
             h.local.write(ourFile(h).filename().string(), Bytes("edited"));
         },
         1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        testing::DesktopBus bus({"logind"});
        AppModelHarness h;
        h.timing.fetchTimerScale = c.fetchTimerScale;
        h.sleepEvents = std::make_unique<LogindSleepEvents>(bus.connect("app"));
        h.buildConnected();
        h.finished.clear();
        c.prepare(h, bus);
        h.finished.clear();
        const std::size_t fetchesBefore = h.requests(signaturePath).size();

        c.fire(h, bus);
        if (c.syncs > 0) {
            EXPECT_TRUE(h.waitForSyncs(c.syncs));
        }
        spinFor(400ms); // and nothing more follows
        EXPECT_EQ(h.syncs(), c.syncs);
        EXPECT_EQ(h.requests(signaturePath).size() - fetchesBefore, c.fetches);
        EXPECT_EQ(h.requests(registerPath).size(), 1u);
        EXPECT_FALSE(h.model().busy());
    }
}

FakeServer::Answer stalled() {
    FakeServer::Answer answer;
    answer.pace = FakeServer::Answer::Pace::stall;
    return answer;
}

// A disconnect asked for while a sync waits for the server runs after that sync, so the sync
// cannot write the signature back or report "up to date" on a disconnected computer.
TEST(AppModel, DisconnectDuringAStalledFetchRunsAfterIt) {
    AppModelHarness h;
    AppModel& model = h.buildConnected();
    h.model().setSetupDone(true);
    h.server.rescript("GET", signaturePath, stalled());
    h.finished.clear();

    model.checkNow();
    ASSERT_TRUE(spinUntil([&] { return h.requests(signaturePath).size() == 2; }));
    model.disconnect(true);
    EXPECT_TRUE(model.busy());
    EXPECT_TRUE(std::filesystem::exists(ourFile(h))) << "nothing is removed while the sync runs";

    ASSERT_TRUE(spinUntil([&] { return h.finished.size() == 2; }));
    EXPECT_EQ(h.finished, (std::vector<Operation>{Operation::sync, Operation::disconnect}));
    EXPECT_FALSE(std::filesystem::exists(ourFile(h)));
    EXPECT_EQ(testing::indexEntries(h.local), std::vector<SignatureEntry>{testing::alice});
    EXPECT_EQ(model.status(), HelperStatus::notConnected());
    EXPECT_FALSE(h.tokens->read());
    EXPECT_FALSE(model.setupDone());
    EXPECT_FALSE(model.fetchTimer().isActive());
    EXPECT_EQ(model.watcher()->activeWatches(), 0u);
    EXPECT_EQ(h.notifier->updates.back(), HelperStatus::upToDate()) << "the notification is withdrawn";
    spinFor(300ms);
    EXPECT_EQ(h.finished.size(), 2u);
}

TEST(AppModel, ASecondConnectWhileOneRunsIsRefused) {
    AppModelHarness h;
    h.scriptRegistration();
    h.server.script("GET", signaturePath, stalled()); // the connect's own sync waits
    AppModel& model = h.build(std::nullopt, false);
    const QString link = QString::fromStdString(h.server.baseURL() + h.personLink());

    EXPECT_TRUE(model.connectWithLink(link));
    EXPECT_TRUE(model.busy());
    ASSERT_TRUE(spinUntil([&] { return h.requests(signaturePath).size() == 1; }));
    EXPECT_FALSE(model.connectWithLink(link));

    ASSERT_TRUE(spinUntil([&] { return !model.busy(); }));
    spinFor(200ms);
    EXPECT_EQ(h.requests(registerPath).size(), 1u);
    EXPECT_EQ(h.tokens->read(), testing::deviceToken);
    EXPECT_TRUE(model.engine().state.isConnected());
    EXPECT_FALSE(model.connectError());
    EXPECT_EQ(std::count(h.finished.begin(), h.finished.end(), Operation::connect), 1);
}

// Every way a connect fails, from a connected and from a new computer: the table's text, the
// old connection kept as it was, and nothing of the new one stored.
TEST(AppModel, ConnectFailuresSayWhatHappenedAndStoreNothing) {
    enum class Fault { none, closedPort, lockedKeyring };
    struct Case {
        const char* name;
        std::optional<FakeServer::Answer> answer; // the registration's answer
        Fault fault;
        const char* message;
        const char* logged = nullptr; // in the log line of the failure: the store's own reason
    };
    const Case cases[] = {
        {"401", testing::errorAnswer(401, "invalid_link"), Fault::none,
         "This link no longer works. Ask your admin for a new one."},
        {"404", testing::errorAnswer(404, "not_found"), Fault::none,
         "Couldn't connect. Try again in a moment."},
        {"429 with Retry-After", testing::errorAnswer(429, "rate_limited", {{"Retry-After", "120"}}),
         Fault::none, "Too many tries. Wait a few minutes and try again."},
        {"503", testing::errorAnswer(503, "unavailable"), Fault::none,
         "Couldn't connect. Try again in a moment."},
        {"malformed body", FakeServer::Answer::json(201, "{\"deviceId\": \"dev-1\", \"deviceToken\": "),
         Fault::none, "Couldn't connect. Try again in a moment."},
        {"closed port", std::nullopt, Fault::closedPort,
         "No connection to Corvanelle. Check your internet and try again."},
        {"locked keyring", std::nullopt, Fault::lockedKeyring,
         "Your keyring didn't keep the connection: it is locked, or it could not ask for its password. "
         "Unlock it, then connect again.",
         "The default keyring is locked"},
    };
    for (const Case& c : cases) {
        for (const bool connected : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (connected ? ", connected" : ", new"));
            if (c.fault == Fault::lockedKeyring && !testing::testKeyringAvailable())
                continue;
            std::optional<testing::KeyringLock> keyringHeld;
            AppModelHarness h;
            if (c.fault == Fault::lockedKeyring) {
                keyringHeld.emplace(true);
                h.tokenStore =
                    std::make_shared<KeychainTokenStore>("corvanelle.test." + newUuid(), "device-token");
            }
            const std::shared_ptr<TokenStore> tokens = h.tokenStore ? h.tokenStore : h.tokens;
            HelperState state = h.connectedState();
            state.nextFetchAt = h.clock.now() + 2h;
            AppModel& model = connected ? h.build(state) : h.build(std::nullopt, false);
            const Bytes stateBefore = connected ? FileOps::readFile(h.stateURL()) : Bytes();
            if (c.answer) {
                h.server.script("POST", registerPath, *c.answer);
            } else {
                h.scriptRegistration();
            }
            const testing::ClosedPort closed;
            const std::string base = c.fault == Fault::closedPort ? closed.baseURL() : h.server.baseURL();
            struct UnlockAtEnd { // the keyring is shared: never left locked, whatever fails
                bool armed = false;
                ~UnlockAtEnd() {
                    if (armed)
                        testing::unlockTestKeyring();
                }
            } unlockAtEnd;
            if (c.fault == Fault::lockedKeyring) {
                unlockAtEnd.armed = true;
                ASSERT_TRUE(testing::lockTestKeyring());
            }

            const testing::LogCapture log;
            model.connectWithLink(QString::fromStdString(base + h.personLink()));
            ASSERT_TRUE(spinUntil([&] { return !model.busy() && model.connectError(); }));
            if (c.logged) {
                const QStringList lines = log.lines();
                EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                    return line.contains(c.logged);
                })) << lines.join('\n').toStdString();
            }
            if (std::exchange(unlockAtEnd.armed, false)) {
                ASSERT_TRUE(testing::unlockTestKeyring());
            }
            EXPECT_EQ(model.connectError(), QString(c.message));
            EXPECT_EQ(model.engine().state.isConnected(), connected);
            if (connected) {
                EXPECT_TRUE(model.fetchTimer().isActive()) << "fetching goes on with the old connection";
                EXPECT_EQ(model.fetchTimerPlan()->interval, 2h);
                EXPECT_EQ(FileOps::readFile(h.stateURL()), stateBefore) << "the old connection is kept";
                EXPECT_EQ(tokens->read(), testing::deviceToken);
            } else {
                EXPECT_FALSE(std::filesystem::exists(h.stateURL())) << "nothing half-stored";
                EXPECT_EQ(tokens->read(), std::nullopt);
            }
            if (c.fault == Fault::lockedKeyring) {
                EXPECT_TRUE(h.requests(registerPath).empty()) << "the keyring is asked before the server";
                tokens->remove();
            }
        }
    }

    AppModelHarness h;
    AppModel& model = h.build();
    QSignalSpy busy(&model, &AppModel::busyChanged);
    model.connectWithLink("  not a link  ");
    EXPECT_EQ(model.connectError(),
              QString("That doesn't look like your Corvanelle link. Copy the whole link from the email."));
    EXPECT_EQ(busy.count(), 0);
    EXPECT_TRUE(h.server.requests().empty());
}

// A next fetch a month away arms the longest timer there is (a week), and that timer fires.
TEST(AppModel, AFarNextFetchArmsATimerThatFires) {
    AppModelHarness h;
    HelperState state = h.connectedState();
    state.nextFetchAt = h.clock.now() + 24h * 30;
    h.timing.fetchTimerScale = 500.0 / (7 * 24 * 3600 * 1000.0); // a week in half a second
    AppModel& model = h.build(state);

    ASSERT_TRUE(model.fetchTimer().isActive());
    EXPECT_EQ(model.fetchTimerPlan()->interval, FetchTimerPlan::longest);
    EXPECT_EQ(model.fetchTimerPlan()->tolerance, 900s);
    EXPECT_EQ(timerMilliseconds(FetchTimerPlan::longest), 604'800'000) << "fits a timer's int";

    h.clock.advance(24h * 30);
    h.server.script("GET", signaturePath, testing::signatureAnswer(testing::payload("c1", 1)));
    h.server.script("POST", reportPath, testing::reportAnswer(true));
    ASSERT_TRUE(h.waitForSyncs(1));
    EXPECT_EQ(h.requests(signaturePath).size(), 1u);
    EXPECT_EQ(model.status(), HelperStatus::upToDate());
}

// Requests while a sync runs merge into one follow-up sync; the fetch is kept when any of
// them asked for one.
TEST(AppModel, SyncRequestsDuringASyncMergeIntoOneFollowUp) {
    AppModelHarness h;
    AppModel& model = h.buildConnected();
    h.server.rescript("GET", signaturePath, stalled());
    h.finished.clear();
    model.checkNow();
    ASSERT_TRUE(spinUntil([&] { return h.requests(signaturePath).size() == 2; }));
    h.server.rescript("GET", signaturePath, FakeServer::Answer{304, "", {}});

    model.sync(false);
    model.checkNow();
    model.sync(false);
    ASSERT_TRUE(h.waitForSyncs(2));
    spinFor(300ms);
    EXPECT_EQ(h.syncs(), 2);
    EXPECT_EQ(h.requests(signaturePath).size(), 3u) << "the follow-up fetched";
    EXPECT_FALSE(model.busy());
}

TEST(AppModel, FieldsNotifyOnlyOnChangeAndSettingsAreWrittenEveryTime) {
    AppModelHarness h;
    AppModel& model = h.buildConnected();
    QSignalSpy status(&model, &AppModel::statusChanged);
    QSignalSpy setupDone(&model, &AppModel::setupDoneChanged);

    model.checkNow();
    ASSERT_TRUE(h.waitForSyncs(1));
    EXPECT_EQ(status.count(), 0) << "still up to date";
    EXPECT_TRUE(h.notifier->updates.empty()) << "no notification before setup is done";

    h.settings().remove("setupDone");
    model.setSetupDone(false);
    EXPECT_EQ(setupDone.count(), 0);
    EXPECT_EQ(h.settings().value("setupDone"), QVariant(false)) << "written although unchanged";
    model.setSetupDone(true);
    EXPECT_EQ(setupDone.count(), 1);
    model.setShowInMenuBar(true);
    EXPECT_EQ(h.settings().value("showInMenuBar"), QVariant(true));

    model.checkNow();
    ASSERT_TRUE(h.waitForSyncs(2));
    EXPECT_EQ(h.notifier->updates, std::vector<HelperStatus>{HelperStatus::upToDate()});
}

// Quit Mail and install: nothing syncs until Mail has quit; then one sync writes and Mail is
// reopened after it.
TEST(AppModel, QuitMailAndInstallReopensMailAfterTheSync) {
    AppModelHarness h;
    *h.mailProcesses = {4242};
    h.mailRunning->store(true);
    h.scriptRegistration();
    h.server.script("GET", signaturePath, testing::signatureAnswer(testing::payload("c1", 1)));
    h.server.script("POST", reportPath, testing::reportAnswer(true));
    AppModel& model = h.build(std::nullopt, false);
    model.start();
    model.connectWithLink(QString::fromStdString(h.server.baseURL() + h.personLink()));
    ASSERT_TRUE(spinUntil([&] { return !model.busy() && model.engine().state.isConnected(); }));
    EXPECT_EQ(model.status(), HelperStatus::waitingForMail(PendingWrite::install));
    h.finished.clear();

    h.mailControl->running = true;
    model.quitMailAndInstall();
    EXPECT_TRUE(model.reopenMail());
    spinFor(200ms);
    EXPECT_EQ(h.syncs(), 0);

    h.mailRunning->store(false);
    h.mailProcesses->clear();
    // A slow sync can see its own write through the folder watcher and ask for one more sync;
    // Mail then comes back after that one.
    ASSERT_TRUE(spinUntil([&] { return h.mailControl->reopens > 0 && h.syncs() >= 1; }));
    EXPECT_EQ(model.status(), HelperStatus::upToDate());
    EXPECT_TRUE(std::filesystem::exists(ourFile(h)));
    EXPECT_EQ(h.mailControl->reopens, 1);
    EXPECT_FALSE(model.reopenMail());
}

TEST(AppModel, NothingIsArmedWhileNotConnected) {
    AppModelHarness h;
    AppModel& model = h.build();
    EXPECT_EQ(model.status(), HelperStatus::notConnected());
    EXPECT_FALSE(model.fetchTimer().isActive());
    ASSERT_TRUE(model.watcher());
    EXPECT_EQ(model.watcher()->activeWatches(), 0u);

    // Connected with nothing installed and no store to write to: nothing to watch, but the
    // fetch timer runs.
    AppModelHarness empty;
    std::filesystem::remove_all(empty.local.dir());
    HelperState state = empty.connectedState();
    state.pollIntervalSeconds = HelperState().pollIntervalSeconds;
    AppModel& connected = empty.build(state);
    EXPECT_TRUE(connected.watcher()->watched().empty());
    EXPECT_TRUE(connected.fetchTimer().isActive());
    EXPECT_EQ(connected.fetchTimerPlan()->interval, 3600s) << "the default poll interval";
}

// Sent to grant access: the poll finds it, stops, brings the application forward and syncs
// once; never granted, it stops after its limit without a sync.
TEST(AppModel, AccessPollSyncsOnceAccessIsGranted) {
    for (const bool granted : {true, false}) {
        SCOPED_TRACE(granted ? "granted" : "never granted");
        AppModelHarness h;
        // Granted while the poll still runs, however slow the machine; never granted, the
        // poll's own limit ends it.
        if (granted)
            h.timing.accessPollLimit = testing::eventLimit;
        h.storeReadable->store(false);
        AppModel& model = h.build(h.connectedState());
        EXPECT_FALSE(model.hasFullDiskAccess());
        QSignalSpy activated(&model, &AppModel::activateRequested);
        model.startFullDiskAccessPoll();
        model.startFullDiskAccessPoll();
        EXPECT_TRUE(model.accessPoll().isActive());
        spinFor(100ms);
        EXPECT_EQ(h.syncs(), 0);

        h.storeReadable->store(granted);
        ASSERT_TRUE(spinUntil([&] { return !model.accessPoll().isActive(); }));
        if (granted) {
            ASSERT_TRUE(h.waitForSyncs(1));
        }
        spinFor(200ms); // and nothing more follows
        EXPECT_EQ(model.hasFullDiskAccess(), granted);
        EXPECT_EQ(activated.count(), granted ? 1 : 0);
        EXPECT_EQ(h.syncs(), granted ? 1 : 0);
    }

    AppModelHarness h;
    AppModel& model = h.build();
    model.startFullDiskAccessPoll();
    EXPECT_FALSE(model.accessPoll().isActive()) << "access is there already";
}

// Quit Mail and install against a real process named "Mail": it gets SIGTERM, the one sync
// after it runs, and Mail comes back once with the same arguments, also when nothing could be
// written (the status tells why): the user is never left without Mail.
TEST(AppModel, QuitMailAndInstallWithARealMailReopensItAfterTheSyncWhateverItsOutcome) {
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable);
        testing::MailProcessLock lock;
        testing::Subreaper reaper; // adopts the reopened Mail and ends it
        testing::TempDir apps;
        AppModelHarness h;
        h.realMail = true;
        h.timing.mailLaunchDelay = 10min; // keeps the reopened Mail's own sync out of the count
        h.timing.watcherMute = 2s;        // as in the product: our own write starts no sync
        h.scriptRegistration();
        h.server.script("GET", signaturePath, testing::signatureAnswer(testing::payload("c1", 1)));
        h.server.script("POST", reportPath, testing::reportAnswer(true));
        std::vector<std::string> arguments;
        {
            testing::MailStandIn mail(apps.path() / "Mail's folder", "it is \"the\" inbox.log");
            arguments = mail.arguments();
            AppModel& model = h.build(std::nullopt, false);
            model.start();
            model.connectWithLink(QString::fromStdString(h.server.baseURL() + h.personLink()));
            ASSERT_TRUE(spinUntil([&] { return !model.busy() && model.engine().state.isConnected(); }));
            ASSERT_EQ(model.status(), HelperStatus::waitingForMail(PendingWrite::install));
            if (!writable)
                testing::writeBytes(h.local.path("AllSignatures.plist"), "not a property list");
            h.finished.clear();

            model.quitMailAndInstall();
            EXPECT_TRUE(model.reopenMail());
            EXPECT_EQ(h.syncs(), 0) << "nothing syncs while Mail is still there";
            EXPECT_EQ(mail.waitForEnd(testing::eventLimit), SIGTERM);
        }
        AppModel& model = h.model();
        ASSERT_TRUE(h.waitForSyncs(1));
        ASSERT_TRUE(spinUntil([] { return !ProcProcess::liveUserProcesses("Mail").empty(); }));
        const auto reopened = ProcProcess::liveUserProcesses("Mail");
        ASSERT_EQ(reopened.size(), 1u);
        EXPECT_EQ(ProcProcess::arguments(reopened[0]), arguments);
        if (writable) {
            EXPECT_EQ(model.status(), HelperStatus::upToDate());
            EXPECT_TRUE(std::filesystem::exists(ourFile(h)));
        } else {
            EXPECT_EQ(model.status().kind(), HelperStatus::Kind::failed);
            EXPECT_FALSE(std::filesystem::exists(ourFile(h)));
        }
        spinFor(300ms);
        EXPECT_EQ(h.syncs(), 1);
        EXPECT_EQ(ProcProcess::liveUserProcesses("Mail").size(), 1u) << "at most one reopen";
        EXPECT_FALSE(model.reopenMail());
    }
}

// The login switch: one write per real change, whatever echoes the field back; a change that
// fails leaves the switch showing the real state; a connect turns the item on.
TEST(AppModel, TheLoginSwitchWritesOnlyOnARealChange) {
    testing::TempDir temp;
    const std::filesystem::path entry = temp.path() / "autostart/corvanelle.desktop";
    const std::filesystem::path program = temp.path() / "bin/corvanelle";
    AppModelHarness h;
    h.loginItem = std::make_unique<XdgAutostartEntry>(entry, program);
    AppModel& model = h.build();
    EXPECT_FALSE(model.launchAtLogin());

    // A switch bound the loop-prone way: its every change goes to the model, and the model's
    // field is echoed back into it.
    QCheckBox box;
    QObject::connect(&box, &QCheckBox::toggled, &model, &AppModel::setLaunchAtLogin);
    QObject::connect(&model, &AppModel::launchAtLoginChanged, &box,
                     [&] { box.setChecked(model.launchAtLogin()); });
    const auto inode = [&]() -> ino_t {
        struct stat info {};
        return ::stat(entry.c_str(), &info) == 0 ? info.st_ino : 0;
    };

    box.click();
    EXPECT_TRUE(model.launchAtLogin());
    EXPECT_TRUE(box.isChecked());
    const auto written = inode();
    ASSERT_NE(written, 0u);
    model.setLaunchAtLogin(true);
    EXPECT_EQ(inode(), written) << "no second write for the same state";

    box.click();
    EXPECT_FALSE(model.launchAtLogin());
    EXPECT_NE(inode(), written);
    EXPECT_EQ(XdgAutostartEntry(entry, program).isEnabled(), false);

    AppModelHarness refused;
    refused.loginItem = std::make_unique<XdgAutostartEntry>(entry, temp.path() / "new\nline");
    AppModel& other = refused.build();
    QSignalSpy changed(&other, &AppModel::launchAtLoginChanged);
    other.setLaunchAtLogin(true);
    EXPECT_FALSE(other.launchAtLogin());
    EXPECT_EQ(changed.count(), 0);

    AppModelHarness connecting;
    connecting.loginItem = std::make_unique<XdgAutostartEntry>(entry, program);
    AppModel& connected = connecting.buildConnected();
    EXPECT_TRUE(connected.launchAtLogin()) << "a connect registers the login item";
}

// While no Mail account uses the person's address, refresh() reads Mail's accounts anew, so
// an account added in Mail meanwhile is offered; choosing it assigns the signature to it.
TEST(AppModel, RefreshReadsMailsAccountsAnewAndAChoiceAssignsTheSignature) {
    AppModelHarness h;
    h.local.accountsMap({testing::MailStore::imapAccount("ACCT-BOB", "bob@example.com")});
    AppModel& model = h.buildConnected();
    ASSERT_EQ(model.status(), HelperStatus::upToDate());
    ASSERT_EQ(model.engine().accountAssignment, AccountAssignment::notFound());
    const auto emails = [&] {
        std::vector<std::string> found;
        for (const MailAccount& account : model.mailAccounts().value_or(std::vector<MailAccount>{}))
            found.push_back(account.email);
        return found;
    };
    EXPECT_EQ(emails(), std::vector<std::string>{"bob@example.com"});

    h.local.accountsMap({testing::MailStore::imapAccount("ACCT-BOB", "bob@example.com"),
                         testing::MailStore::imapAccount("ACCT-CAROL", "carol@example.com")});
    const int syncsBefore = h.syncs();
    model.refresh();
    ASSERT_TRUE(spinUntil([&] { return emails().size() == 2; })) << "the new account is offered";
    EXPECT_EQ(emails(), (std::vector<std::string>{"bob@example.com", "carol@example.com"}));
    EXPECT_EQ(h.syncs(), syncsBefore) << "reading the accounts is no sync";
    EXPECT_FALSE(model.busy());

    model.chooseAccount(QStringLiteral("carol@example.com"));
    EXPECT_TRUE(model.busy());
    ASSERT_TRUE(spinUntil([&] { return !model.busy(); }));
    EXPECT_EQ(model.engine().accountAssignment, AccountAssignment::assigned("carol@example.com"));
    EXPECT_EQ(model.engine().state.mailAccountEmail, std::optional<std::string>("carol@example.com"));
    EXPECT_FALSE(model.mailAccounts()) << "nothing left to choose";
    EXPECT_EQ(model.status(), HelperStatus::upToDate());
    EXPECT_TRUE(model.fetchTimer().isActive()) << "re-armed after the choice";

    // Assigned: refresh() reads nothing more.
    const auto operations = h.finished.size();
    model.refresh();
    spinFor(200ms);
    EXPECT_EQ(h.finished.size(), operations);
}

// A repair request: the damaged signature is left alone without it (no automatic repair), the
// request survives a sync that must wait for Mail, and the first sync that ends up to date
// uses it up.
TEST(AppModel, ARepairRequestLastsUntilASyncEndsUpToDate) {
    AppModelHarness h;
    AppModel& model = h.buildConnected();
    ASSERT_EQ(model.status(), HelperStatus::upToDate());
    const auto settled = [&](const HelperStatus& status) {
        return spinUntil([&] { return model.status() == status && !model.busy(); });
    };

    std::filesystem::remove(ourFile(h));
    model.sync(false);
    ASSERT_TRUE(settled(HelperStatus::damaged()));
    EXPECT_FALSE(model.userRequestedRepair());
    EXPECT_FALSE(std::filesystem::exists(ourFile(h))) << "no repair without a request";

    h.mailRunning->store(true);
    model.repair();
    EXPECT_TRUE(model.userRequestedRepair());
    ASSERT_TRUE(settled(HelperStatus::waitingForMail(PendingWrite::repair)));
    EXPECT_TRUE(model.userRequestedRepair()) << "kept through a sync that could not write";

    h.mailRunning->store(false);
    model.sync(false);
    ASSERT_TRUE(settled(HelperStatus::upToDate()));
    EXPECT_FALSE(model.userRequestedRepair());
    EXPECT_TRUE(std::filesystem::exists(ourFile(h)));

    std::filesystem::remove(ourFile(h));
    model.sync(false);
    ASSERT_TRUE(settled(HelperStatus::damaged())) << "the request was used up";
    EXPECT_FALSE(std::filesystem::exists(ourFile(h)));
}

} // namespace
} // namespace corvanelle
