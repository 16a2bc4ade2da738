#pragma once

#include "Corvanelle/app/AppModel.h"
#include "tests/app/support/EventLoop.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/server/FakeServer.h"
#include "tests/support/server/ManualClock.h"
#include "tests/support/server/MemoryTokenStore.h"
#include "tests/support/server/SyncEngineHarness.h"
#include "tests/support/store/InstallerHarness.h"

#include <QSettings>
#include <atomic>
#include <memory>
#include <vector>

namespace corvanelle::testing {

// Records what the model asks of the notifications and of Mail.
struct RecordingNotifier : Notifier {
    std::vector<HelperStatus> updates;
    std::function<void()> onOpen;
    void update(const HelperStatus& status) override { updates.push_back(status); }
    void setOnOpen(std::function<void()> action) override { onOpen = std::move(action); }
    void setAccessFolder(const std::filesystem::path& folder) override { accessFolder = folder; }
    std::filesystem::path accessFolder;
};
struct RecordingMailControl : MailControl {
    bool running = false;
    int quits = 0;
    int reopens = 0;
    bool quitMail() override {
        ++quits;
        return running;
    }
    void reopenMail() override { ++reopens; }
};

// The application model over the real engine and installer: a temporary Mail store (Alice's
// signature and Ann's IMAP account), the fake server on 127.0.0.1, a settable clock, a memory
// token store, settings in a temporary file, short trigger delays, and Mail's processes and
// running state as the test sets them.
class AppModelHarness {
public:
    AppModelHarness();
    ~AppModelHarness();

    InstallerHarness installer;
    MailStore local;
    FakeServer server;
    ManualClock clock;
    std::shared_ptr<MemoryTokenStore> tokens = std::make_shared<MemoryTokenStore>();
    std::shared_ptr<std::atomic<bool>> mailRunning = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::vector<std::int32_t>> mailProcesses = std::make_shared<std::vector<std::int32_t>>();
    AppTiming timing;
    // Whether Mail's local store may be listed (root may list everything, so it is set here).
    std::shared_ptr<std::atomic<bool>> storeReadable = std::make_shared<std::atomic<bool>>(true);
    // The model asks the store itself whether it may be listed, in place of `storeReadable`.
    bool realAccess = false;
    std::chrono::seconds idleTimeout{2};      // how long a stalled request takes to fail
    std::unique_ptr<SleepEvents> sleepEvents; // none unless the test gives one
    std::unique_ptr<LoginItem> loginItem;     // none unless the test gives one
    std::unique_ptr<FolderOpener> folderOpener; // none unless the test gives one
    std::unique_ptr<Notifier> realNotifier;   // in place of the recording one when the test gives one
    std::shared_ptr<TokenStore> tokenStore;   // in place of `tokens` when the test gives one
    std::unique_ptr<KeyringAccess> keyring;   // none unless the test gives one
    // Mail's processes, its running state and its quitting and reopening are the real ones
    // (the user's processes named "Mail", signals) instead of the settable ones above.
    bool realMail = false;
    // build() returns once the engine's saved state has been read, unless this is false.
    bool awaitLoad = true;
    RecordingNotifier* notifier = nullptr;       // owned by the model
    RecordingMailControl* mailControl = nullptr; // owned by the model; none with realMail

    std::filesystem::path stateURL() const { return temp_.path() / "data" / "helper.json"; }
    QSettings& settings() { return *settings_; }

    // Connected as "dev-1" to the fake server (see testing::connectedState); never fetched.
    HelperState connectedState() const;
    // Builds the model on `state` (saved as helper.json first, none = no file) and waits until
    // the engine has loaded it.
    AppModel& build(std::optional<HelperState> state = std::nullopt, bool withToken = true);
    // build() with no state, then a connect through the model with the server's first version
    // (installed and reported); afterwards the server answers 304 to a fetch.
    AppModel& buildConnected();
    AppModel& model() { return *model_; }

    // Engine operations finished so far, in order.
    std::vector<EngineWorker::Operation> finished;
    int syncs() const;
    // Waits until `count` syncs have finished in all (false after the limit).
    bool waitForSyncs(int count, std::chrono::milliseconds limit = eventLimit);
    std::vector<FakeServer::Request> requests(const std::string& path) const;

    // The path of the personal link on the fake server.
    std::string personLink() const;
    // Scripts a registration answer.
    void scriptRegistration(int status = 201);

private:
    TempDir temp_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<AppModel> model_;
};

} // namespace corvanelle::testing
