#pragma once

#include "Corvanelle/app/AccessFolder.h"
#include "Corvanelle/app/AppSetup.h"
#include "Corvanelle/app/EngineSnapshot.h"
#include "Corvanelle/app/EngineWorker.h"
#include "Corvanelle/app/FetchTimerPlan.h"
#include "Corvanelle/watch/FolderWatcher.h"
#include "Corvanelle/watch/MailProcessWatcher.h"
#include "CorvanelleHelperKit/link/PersonLink.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace corvanelle {

// The application's controller: owns the engine worker, keeps the copy of the engine's
// results that the views show and decides when a sync runs. GUI thread only; no member
// throws.
//
// Every engine operation goes to the one worker, in order: a disconnect asked for during a
// sync runs after it. A sync asked for while one is queued or running is not dropped but
// merged into one follow-up sync. A second connect while one is under way is refused. After
// every operation the fields are refreshed from the engine's snapshot and the folder watcher
// and fetch timer are re-pointed (also after a failed connect).
class AppModel : public QObject {
    Q_OBJECT
public:
    // `settings` holds the user's choices ("setupDone", "showInMenuBar") and outlives the model.
    AppModel(AppSetup setup, QSettings& settings, QObject* parent = nullptr);
    // Waits for the running engine operation; call shutdown() first to bound the wait.
    ~AppModel() override;

    // Observed fields: each has a signal that is emitted only when its value changes.
    const HelperStatus& status() const { return status_; }
    const std::optional<TimePoint>& lastCheck() const { return lastCheck_; }
    bool busy() const { return busy_; }
    bool hasFullDiskAccess() const { return hasFullDiskAccess_; }
    bool launchAtLogin() const { return launchAtLogin_; }
    const std::optional<QString>& connectError() const { return connectError_; }
    bool fdaSkipped() const { return fdaSkipped_; }
    bool setupDone() const { return setupDone_; }
    bool showInMenuBar() const { return showInMenuBar_; }
    bool userRequestedRepair() const { return userRequestedRepair_; }
    bool reopenMail() const { return reopenMail_; }
    const std::optional<std::vector<MailAccount>>& mailAccounts() const { return mailAccounts_; }
    // The keyring was asked to unlock and has not answered yet (its prompt may be open).
    bool waitingForKeyring() const { return waitingForKeyring_; }

    void setFdaSkipped(bool skipped);
    // Both are written to the settings on every call, also with an unchanged value.
    void setSetupDone(bool done);
    void setShowInMenuBar(bool show);

    // The engine as the last operation left it (person, organisation, cached signature, ...).
    const EngineSnapshot& engine() const { return *snapshot_; }
    // The engine's saved state has been read: until then engine() holds initial values.
    bool loaded() const { return loaded_; }
    // The first blank-separated word of the person's name; none without one.
    std::optional<QString> firstName() const;
    // The application's version.
    static QString appVersion();

    // Starts the first sync and every automatic trigger. Once per process.
    void start();
    // Copies the engine's last snapshot and the platform's answers into the observed fields.
    // While the signature's account is not found, Mail's accounts are also read anew (on the
    // worker, after the operations before it); mailAccounts follows when that read is done.
    void refresh();
    // A sync with a forced fetch.
    void checkNow();
    // The one entry for a sync; see the class comment for requests while the worker is busy.
    void sync(bool fetch);
    // Re-points the folder watcher and the fetch timer at the engine's state.
    void rearm();
    // Polls for Full Disk Access until it is granted (then syncs) or the poll limit passes.
    void startFullDiskAccessPoll();

    // User operations.
    // Connects with a personal link; false (and nothing started) while a connect is under way.
    // The keyring is unlocked first (the person may be asked); nothing is registered before.
    bool connectWithLink(const QString& text);
    // Leaves a connect that still waits for the keyring: nothing is registered, and the keyring's
    // prompt stays for the person to answer. False once the registration has started.
    bool cancelConnect();
    // Asks the keyring to unlock again (after a dismissed prompt); the sync follows the unlock.
    void unlockKeyring();
    void chooseAccount(const QString& email);
    // Disconnects after any running operation; disconnectFailed() when the engine refused.
    void disconnect(bool removeSignature);
    void repair();
    // Asks Mail to quit; the sync that follows writes the signature, and Mail is reopened after
    // that sync, whatever its outcome, unless a Mail runs by then.
    void quitMailAndInstall();
    // Writes the login item only when `enabled` differs from what the system reports, so a
    // switch that echoes the field back causes no second write.
    void setLaunchAtLogin(bool enabled);
    // There is no settings pane for the access on this platform: shows the folder that holds
    // the one in the way in the file manager and starts the access poll.
    void openFullDiskAccessSettings();
    // The folder that keeps the access from Mail's store, found anew while the access is
    // missing (observed: accessFolderChanged).
    const AccessFolder& fullDiskAccessFolder() const { return accessFolder_; }
    // A link opened as a URL. A personal link is shown for the user to confirm (linkReceived),
    // without the message of an earlier attempt; it never connects by itself. False, and
    // nothing done, for anything else.
    bool handleURL(const QString& url);
    // Forgets the message of the last connect attempt: the connect page shows a new link, or a
    // start without one, afresh.
    void clearConnectError();

    // Accepts no more engine operations and waits up to `bound` for the running one. True when
    // the engine's thread has ended; when false the process must end without destroying the
    // model (its thread still runs).
    bool shutdown(std::chrono::milliseconds bound);

    // For the views and the tests: the timers and the watcher as they are armed now.
    const QTimer& fetchTimer() const { return fetchTimer_; }
    std::optional<FetchTimerPlan> fetchTimerPlan() const { return fetchPlan_; }
    const QTimer& accessPoll() const { return accessPoll_; }
    const FolderWatcher* watcher() const { return watcher_.get(); }
    // The paths rearm() watches for the given snapshot.
    static std::vector<std::filesystem::path> watchPaths(const EngineSnapshot& snapshot);

signals:
    void statusChanged();
    void lastCheckChanged();
    void busyChanged();
    void hasFullDiskAccessChanged();
    void launchAtLoginChanged();
    void connectErrorChanged();
    void fdaSkippedChanged();
    void setupDoneChanged();
    void showInMenuBarChanged();
    void userRequestedRepairChanged();
    void reopenMailChanged();
    void mailAccountsChanged();
    void accessFolderChanged();
    void waitingForKeyringChanged();

    // Every engine operation that ended, after the fields were refreshed.
    void operationFinished(corvanelle::EngineWorker::Operation operation);
    // A disconnect failed (Mail open, or the signature could not be removed); the computer
    // stays connected.
    void disconnectFailed();
    // The main window should open (a notification was clicked).
    void showMainWindowRequested();
    // The application should come to the front (access was just granted).
    void activateRequested();
    // A personal link was opened: the main window shows the connect page with `link` filled in
    // and the server's `host`; nothing connects until the user confirms there.
    void linkReceived(const QString& link, const QString& host);

private:
    void submit(EngineWorker::Operation operation, EngineWorker::Body body);
    void submitSync(bool fetch);
    void onFinished(const EngineWorker::Result& result);
    void copyFields();
    void syncFinished();
    void connectFinished(const std::optional<OperationError>& error);
    void disconnectFinished(const std::optional<OperationError>& error);
    void afterMailQuit();
    void pollAccess();
    void findAccessFolder();
    FolderWatcher& ensureWatcher();
    void updateBusy();
    // The keyring side (AppModelKeyring.cpp).
    void followKeyring();
    void openKeyring();
    void askKeyringIfLocked();
    void keyringAnswered(KeyringAccess::Outcome outcome, const QString& reason);
    void submitConnect(const PersonLink& link);

    // Observed fields notify only on a real change.
    template <typename T> void assign(T& field, T value, void (AppModel::*changed)()) {
        if (field == value)
            return;
        field = std::move(value);
        emit(this->*changed)();
    }

    QSettings& settings_;
    PlatformServices platform_;
    AppTiming timing_;
    std::function<bool()> localStoreReadable_;
    bool loaded_ = false;
    StoreLocator locator_;
    AccessFolder accessFolder_;
    Clock now_;
    std::shared_ptr<const EngineSnapshot> snapshot_ = std::make_shared<EngineSnapshot>();

    HelperStatus status_ = HelperStatus::notConnected();
    std::optional<TimePoint> lastCheck_;
    bool busy_ = false;
    bool hasFullDiskAccess_ = false;
    bool launchAtLogin_ = false;
    std::optional<QString> connectError_;
    bool fdaSkipped_ = false;
    bool setupDone_ = false;
    bool showInMenuBar_ = false;
    bool userRequestedRepair_ = false;
    bool reopenMail_ = false;
    std::optional<std::vector<MailAccount>> mailAccounts_;
    bool waitingForKeyring_ = false;
    // A connect that waits for the keyring to unlock before it registers.
    std::optional<PersonLink> keyringConnect_;
    // The person dismissed the keyring's prompt: only they ask again ("Unlock…").
    bool unlockDeclined_ = false;

    // Engine operations on their way: the worker runs them in this order.
    bool syncQueued_ = false;           // a sync submitted and not yet finished
    std::optional<bool> followUpFetch_; // a sync asked for meanwhile; its fetch flag
    bool reopenAfterSync_ = false;      // Mail quit: reopen it once the syncs for that are done
    bool connectQueued_ = false;
    bool accountsReadQueued_ = false; // a read of Mail's accounts, which sets no busy
    int otherOperations_ = 0;         // account choices and disconnects queued or running
    bool started_ = false;

    std::unique_ptr<EngineWorker> worker_;
    std::unique_ptr<FolderWatcher> watcher_;
    MailProcessWatcher mailWatcher_;
    QTimer fetchTimer_;
    std::optional<FetchTimerPlan> fetchPlan_;
    QTimer accessPoll_;
    QElapsedTimer accessPollStarted_;
};

} // namespace corvanelle
