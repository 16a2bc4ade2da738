/*
 * Builds an AppModel for tests over the real engine, wired to the harness's fake server, temporary
 * Mail store, manual clock and test-settable Mail state. The constructor fills the local store,
 * opens a settings file and shortens the model's timings. Tests may change the public fields
 * before build(), which moves the optional platform services into the model and leaves those
 * fields empty. buildConnected() layers scripted registration, signature and report answers over
 * build() and a connect. Every operationFinished the model emits is appended to `finished`, and
 * syncs() and waitForSyncs() count from that list.
 */
#include "tests/app/support/AppModelHarness.h"

#include "Corvanelle/linux/ProcMailControl.h"
#include "Corvanelle/linux/ProcProcess.h"
#include "CorvanelleHelperKit/linux/CurlTransport.h"
#include "tests/app/support/EventLoop.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace corvanelle::testing {

// The store is created before the constructor body runs, so the signature, index and account map
// below are written to it before anything reads it.
AppModelHarness::AppModelHarness() : local(installer.mail.store(StoreKind::local, 10)) {
    local.signature(alice.uniqueId, "<p>Alice</p>", "")
        .index({alice})
        .accountsMap({MailStore::imapAccount("ACCT-ANN", "ann@example.com")});
    // Each harness gets its own INI file under temp_, so settings one test writes are never seen
    // by another.
    settings_ = std::make_unique<QSettings>(QString::fromStdString((temp_.path() / "settings.ini").string()),
                                            QSettings::IniFormat);
    // The short delays let wake, quit, launch and watcher triggers fire well within the tests'
    // event waits.
    timing.wakeDelay = std::chrono::milliseconds(50);
    timing.mailQuitDelay = std::chrono::milliseconds(50);
    timing.mailLaunchDelay = std::chrono::milliseconds(50);
    timing.watcherDebounce = std::chrono::milliseconds(100);
    timing.watcherMute = std::chrono::milliseconds(100);
    // The access poll runs every 20 ms and stops after 300 ms, which gives about 15 checks.
    timing.accessPollInterval = std::chrono::milliseconds(20);
    timing.accessPollLimit = std::chrono::milliseconds(300);
    timing.mailPollInterval = std::chrono::milliseconds(20);
}

AppModelHarness::~AppModelHarness() {
    // Only a built model is shut down; it gets up to 30 s.
    if (model_)
        model_->shutdown(std::chrono::seconds(30));
}

HelperState AppModelHarness::connectedState() const {
    return testing::connectedState(server.baseURL());
}

AppModel& AppModelHarness::build(std::optional<HelperState> state, bool withToken) {
    // The state is saved before the model exists, so the engine finds helper.json when it first
    // loads.
    if (state)
        state->save(stateURL());
    // A test-given tokenStore takes the place of the memory store `tokens`.
    const std::shared_ptr<TokenStore> store = tokenStore ? tokenStore : tokens;
    if (withToken)
        store->write(deviceToken);
    CurlTransport::Options options;
    options.idleTimeout = idleTimeout;
    options.deadline = std::chrono::milliseconds(20'000);
    // The lambdas hold the shared pointers rather than values, so a test that flips mailRunning or
    // edits mailProcesses after build() changes what the model sees; the lister returns a copy of
    // the current list on each call.
    auto running = mailRunning;
    SyncEngine::MailProbe probe = [running] { return running->load(); };
    MailProcessWatcher::Lister lister = [processes = mailProcesses] { return *processes; };
    if (realMail) {
        probe = [] { return ProcMailControl::isMailRunning(); };
        lister = [] {
            const auto live = ProcProcess::liveUserProcesses("Mail");
            return std::vector<std::int32_t>(live.begin(), live.end());
        };
    }
    EngineSetup engine{installer.installer, store,   std::make_shared<CurlTransport>(options),
                       stateURL(),          "2.0.0", "Debian 12",
                       "Ann's laptop",      probe,   clock.function(),
                       [] { return 1.0; }};
    // These moves empty the harness's fields, so a second build() would hand the model none of
    // them.
    PlatformServices platform;
    platform.sleepEvents = std::move(sleepEvents);
    platform.loginItem = std::move(loginItem);
    platform.folderOpener = std::move(folderOpener);
    platform.keyring = std::move(keyring);
    // `notifier` is set only when the recording notifier is used; with realNotifier it keeps
    // whatever value it had, nullptr at first.
    if (realNotifier) {
        platform.notifier = std::move(realNotifier);
    } else {
        auto recordingNotifier = std::make_unique<RecordingNotifier>();
        notifier = recordingNotifier.get();
        platform.notifier = std::move(recordingNotifier);
    }
    if (realMail) {
        platform.mailControl = std::make_unique<ProcMailControl>();
    } else {
        auto recordingMail = std::make_unique<RecordingMailControl>();
        mailControl = recordingMail.get();
        platform.mailControl = std::move(recordingMail);
    }
    auto readable = storeReadable;
    std::function<bool()> readableProbe = [readable] { return readable->load(); };
    if (realAccess)
        readableProbe = nullptr;
    model_ = std::make_unique<AppModel>(AppSetup{std::move(engine), std::move(platform), timing,
                                                 std::move(lister), std::move(readableProbe)},
                                        *settings_);
    // The connection is made before the wait below, which ends on the first finished operation of
    // any kind.
    QObject::connect(model_.get(), &AppModel::operationFinished,
                     [this](EngineWorker::Operation operation) { finished.push_back(operation); });
    if (awaitLoad)
        spinUntil([&] { return !finished.empty(); });
    return *model_;
}

AppModel& AppModelHarness::buildConnected() {
    // Answers are scripted before build() so the model's first requests already find them.
    scriptRegistration();
    server.script("GET", signaturePath, signatureAnswer(payload("c1", 1)));
    server.script("POST", reportPath, reportAnswer(true));
    // No state and no token, so the model starts unconnected and gets its token from the scripted
    // registration.
    AppModel& built = build(std::nullopt, false);
    built.connectWithLink(QString::fromStdString(server.baseURL() + personLink()));
    spinUntil(
        [&] { return std::count(finished.begin(), finished.end(), EngineWorker::Operation::connect) == 1; });
    // Later fetches get 304, so syncs after the connect find nothing new to install.
    server.rescript("GET", signaturePath, FakeServer::Answer{304, "", {}});
    return built;
}

int AppModelHarness::syncs() const {
    return static_cast<int>(std::count(finished.begin(), finished.end(), EngineWorker::Operation::sync));
}

// The count is a total that includes earlier syncs: with 2 already finished, waitForSyncs(3) waits
// for one more.
bool AppModelHarness::waitForSyncs(int count, std::chrono::milliseconds limit) {
    return spinUntil([&] { return syncs() >= count; }, limit);
}

// Only exact path matches are kept, in the server's order.
std::vector<FakeServer::Request> AppModelHarness::requests(const std::string& path) const {
    std::vector<FakeServer::Request> found;
    for (auto& request : server.requests())
        if (request.path == path)
            found.push_back(request);
    return found;
}

std::string AppModelHarness::personLink() const {
    return "/s/abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9";
}

void AppModelHarness::scriptRegistration(int status) {
    const nlohmann::json registered{{"deviceId", "dev-1"},
                                    {"deviceToken", deviceToken},
                                    {"person", {{"name", "Ann Example"}, {"email", "ann@example.com"}}},
                                    {"org", {{"name", "Example Org"}}},
                                    {"pollIntervalSeconds", 3600}};
    server.script("POST", registerPath,
                  status == 201 ? FakeServer::Answer::json(201, registered.dump())
                                : errorAnswer(status, "nope"));
}

} // namespace corvanelle::testing
