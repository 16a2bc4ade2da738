/*
 * Sets up the engine worker, the timers and the two persisted choices, and sends every engine
 * operation to the worker through submit(). Each finished operation comes back through
 * onFinished(), which takes the new snapshot, clears that operation's queued flag or count, copies
 * the snapshot into the observed fields and, for most kinds, re-points the folder watcher and
 * fetch timer. syncQueued_ and followUpFetch_ together allow at most one submitted sync plus one
 * pending follow-up. Access to Mail's local store is probed on every field copy and, while it is
 * missing, also polled on a timer.
 */
#include "Corvanelle/app/AppModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>

namespace corvanelle {

namespace {

constexpr const char* setupDoneKey = "setupDone";
constexpr const char* showInMenuBarKey = "showInMenuBar";

// The locator is moved into the lambda, so the probe keeps its own copy and can run long after the
// setup is gone.
std::function<bool()> localStoreProbe(StoreLocator locator) {
    return [locator = std::move(locator)] {
        // Only a refused listing means no access; a missing store does not.
        return locator.detect(StoreKind::local).access != StoreAccess::noPermission;
    };
}

} // namespace

AppModel::AppModel(AppSetup setup, QSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings), platform_(std::move(setup.platform)), timing_(setup.timing),
      localStoreReadable_(setup.localStoreReadable ? std::move(setup.localStoreReadable)
                                                   : localStoreProbe(setup.engine.installer.locator)),
      locator_(setup.engine.installer.locator), now_(setup.engine.now),
      worker_(std::make_unique<EngineWorker>(std::move(setup.engine))),
      mailWatcher_(std::move(setup.mailProcesses), setup.timing.mailPollInterval) {
    // Both keys read as false on first launch, when the settings hold neither.
    setupDone_ = settings_.value(setupDoneKey, false).toBool();
    showInMenuBar_ = settings_.value(showInMenuBarKey, false).toBool();

    fetchTimer_.setSingleShot(true);
    connect(&fetchTimer_, &QTimer::timeout, this, [this] { sync(false); });
    accessPoll_.setInterval(timing_.accessPollInterval);
    connect(&accessPoll_, &QTimer::timeout, this, &AppModel::pollAccess);

    // Connected before the worker starts, so the result of its first load operation cannot arrive
    // unobserved.
    connect(worker_.get(), &EngineWorker::finished, this, &AppModel::onFinished);
    followKeyring();
    // The engine is built and its state loaded on the worker; until that snapshot arrives the
    // model shows the initial values.
    worker_->start();
    refresh();
}

AppModel::~AppModel() {
    if (worker_)
        worker_->shutdown(std::chrono::milliseconds::max());
}

bool AppModel::shutdown(std::chrono::milliseconds bound) {
    fetchTimer_.stop();
    accessPoll_.stop();
    if (watcher_)
        watcher_->stop();
    return worker_->shutdown(bound);
}

void AppModel::setFdaSkipped(bool skipped) {
    // Unlike the two setters below, this choice is kept only for the running process.
    assign(fdaSkipped_, skipped, &AppModel::fdaSkippedChanged);
}

void AppModel::setSetupDone(bool done) {
    assign(setupDone_, done, &AppModel::setupDoneChanged);
    // Written even when assign() found no change, so the settings always hold the last value set.
    settings_.setValue(setupDoneKey, done);
}

void AppModel::setShowInMenuBar(bool show) {
    assign(showInMenuBar_, show, &AppModel::showInMenuBarChanged);
    settings_.setValue(showInMenuBarKey, show);
}

std::optional<QString> AppModel::firstName() const {
    const auto& name = snapshot_->state.personName;
    if (!name)
        return std::nullopt;
    // Words are separated by blanks only; a tab belongs to the word.
    const QStringList words = QString::fromStdString(*name).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;
    return words.front();
}

QString AppModel::appVersion() {
    return QCoreApplication::applicationVersion();
}

void AppModel::updateBusy() {
    // The accounts read is left out on purpose, so it never shows as busy.
    assign(busy_, syncQueued_ || connectQueued_ || otherOperations_ > 0, &AppModel::busyChanged);
}

void AppModel::refresh() {
    copyFields();
    // An account added to Mail while the choice is open must show without waiting for the
    // next engine operation.
    const auto& assignment = snapshot_->accountAssignment;
    // The queued flag keeps repeated refreshes from stacking reads; it is cleared again when the
    // worker refuses the submission.
    if (!accountsReadQueued_ && assignment && assignment->kind() == AccountAssignment::Kind::notFound) {
        accountsReadQueued_ = true;
        if (!worker_->submit(EngineWorker::Operation::readAccounts, [](SyncEngine&) {}))
            accountsReadQueued_ = false;
    }
}

void AppModel::copyFields() {
    const EngineSnapshot& engine = *snapshot_;
    assign(status_, engine.status, &AppModel::statusChanged);
    assign(lastCheck_, engine.lastCheckAt, &AppModel::lastCheckChanged);
    // The probe touches the file system on every copy, and while access is missing the blocking
    // folder is searched again each time.
    assign(hasFullDiskAccess_, localStoreReadable_(), &AppModel::hasFullDiskAccessChanged);
    if (!hasFullDiskAccess_)
        findAccessFolder();
    assign(mailAccounts_, engine.mailAccounts, &AppModel::mailAccountsChanged);
    // Without a login item on this platform the field stays false.
    assign(launchAtLogin_, platform_.loginItem && platform_.loginItem->isEnabled(),
           &AppModel::launchAtLoginChanged);
}

// --- automatic triggers ---------------------------------------------------------------------

void AppModel::start() {
    if (started_)
        return;
    started_ = true;
    if (platform_.notifier)
        platform_.notifier->setOnOpen([model = QPointer<AppModel>(this)] {
            if (model)
                emit model->showMainWindowRequested();
        });
    if (platform_.sleepEvents)
        connect(platform_.sleepEvents.get(), &SleepEvents::woke, this,
                [this] { QTimer::singleShot(timing_.wakeDelay, this, [this] { sync(true); }); });
    connect(&mailWatcher_, &MailProcessWatcher::mailQuit, this,
            [this] { QTimer::singleShot(timing_.mailQuitDelay, this, &AppModel::afterMailQuit); });
    connect(&mailWatcher_, &MailProcessWatcher::mailLaunched, this,
            [this] { QTimer::singleShot(timing_.mailLaunchDelay, this, [this] { sync(false); }); });
    mailWatcher_.start();
    checkNow();
}

void AppModel::checkNow() {
    sync(true);
}

void AppModel::sync(bool fetch) {
    if (syncQueued_) {
        // Requests are OR-ed together: sync(false) then sync(true) while one is queued leaves
        // followUpFetch_ true, so a single follow-up runs with a fetch.
        followUpFetch_ = followUpFetch_.value_or(false) || fetch;
        return;
    }
    submitSync(fetch);
}

void AppModel::submitSync(bool fetch) {
    syncQueued_ = true;
    // The repair flag is taken when the sync is queued, not when it runs.
    const bool userRequested = userRequestedRepair_;
    submit(EngineWorker::Operation::sync,
           [fetch, userRequested](SyncEngine& engine) { engine.sync(fetch, userRequested); });
}

void AppModel::submit(EngineWorker::Operation operation, EngineWorker::Body body) {
    // A refused submit means shutdown; every pending marker is cleared so busy drops to false.
    if (!worker_->submit(operation, std::move(body))) {
        // Shutting down: nothing runs any more.
        syncQueued_ = connectQueued_ = false;
        otherOperations_ = 0;
        followUpFetch_.reset();
    }
    updateBusy();
}

void AppModel::afterMailQuit() {
    reopenAfterSync_ = true;
    sync(false);
}

void AppModel::onFinished(const EngineWorker::Result& result) {
    // An operation that brings no snapshot leaves the previous one in place.
    if (result.snapshot)
        snapshot_ = result.snapshot;
    switch (result.operation) {
    case EngineWorker::Operation::sync:
        syncQueued_ = false;
        syncFinished();
        break;
    case EngineWorker::Operation::connect:
        connectQueued_ = false;
        connectFinished(result.error);
        break;
    case EngineWorker::Operation::disconnect:
        --otherOperations_;
        disconnectFinished(result.error);
        break;
    case EngineWorker::Operation::chooseAccount:
        --otherOperations_;
        copyFields();
        rearm();
        break;
    case EngineWorker::Operation::load:
        loaded_ = true;
        copyFields();
        rearm();
        break;
    case EngineWorker::Operation::readAccounts:
        accountsReadQueued_ = false;
        copyFields();
        break;
    }
    // This comes after the switch so syncFinished() still sees followUpFetch_ and holds back
    // Mail's reopening until the follow-up has run.
    if (followUpFetch_ && !syncQueued_) {
        const bool fetch = *followUpFetch_;
        followUpFetch_.reset();
        submitSync(fetch);
    }
    updateBusy();
    emit operationFinished(result.operation);
}

void AppModel::syncFinished() {
    // The repair request stays set until a sync actually reaches the up-to-date status.
    if (snapshot_->status == HelperStatus::upToDate())
        assign(userRequestedRepair_, false, &AppModel::userRequestedRepairChanged);
    // The snapshot of an operation lists Mail's accounts as they are now.
    copyFields();
    rearm();
    askKeyringIfLocked();
    if (setupDone_ && platform_.notifier) {
        platform_.notifier->setAccessFolder(accessFolder_.blocked);
        platform_.notifier->update(status_);
    }
    // Mail quit while a sync ran: reopen it only once the follow-up sync, the one the quit
    // allowed, has run. Whatever that sync's outcome, the user gets Mail back (the status says
    // what went wrong); the platform skips the start when a Mail runs by then.
    if (reopenAfterSync_ && !followUpFetch_) {
        reopenAfterSync_ = false;
        if (reopenMail_) {
            assign(reopenMail_, false, &AppModel::reopenMailChanged);
            if (platform_.mailControl)
                platform_.mailControl->reopenMail();
        }
    }
}

std::vector<std::filesystem::path> AppModel::watchPaths(const EngineSnapshot& snapshot) {
    std::vector<std::filesystem::path> paths;
    if (const auto& installed = snapshot.installed) {
        paths.push_back(installed->signaturesDir);
        paths.push_back(installed->indexURL());
        paths.push_back(installed->fileURL());
        if (installed->accountsMapPath)
            paths.push_back(*installed->accountsMapPath);
    }
    // The store folder is added only when it is not already listed; when it equals the installed
    // signatures folder the result has four paths, not five.
    if (const auto& store = snapshot.storeSignaturesDir)
        if (std::find(paths.begin(), paths.end(), *store) == paths.end())
            paths.push_back(*store);
    return paths;
}

FolderWatcher& AppModel::ensureWatcher() {
    if (!watcher_) {
        watcher_ = std::make_unique<FolderWatcher>(timing_.watcherDebounce);
        connect(watcher_.get(), &FolderWatcher::changed, this, [this] { sync(false); });
    }
    return *watcher_;
}

void AppModel::rearm() {
    // Without a connection nothing is watched or timed, and the plan is dropped so
    // fetchTimerPlan() reports none.
    if (!snapshot_->state.isConnected()) {
        ensureWatcher().stop();
        fetchTimer_.stop();
        fetchPlan_.reset();
        return;
    }
    // The mute is set before the new paths are watched.
    ensureWatcher().muteFor(timing_.watcherMute);
    ensureWatcher().watch(watchPaths(*snapshot_));
    fetchPlan_ = FetchTimerPlan::make(snapshot_->state, now_());
    // Qt has no tolerance of its own; a coarse timer stays well inside the plan's.
    fetchTimer_.setTimerType(fetchPlan_->interval >= std::chrono::minutes(1) ? Qt::VeryCoarseTimer
                                                                             : Qt::CoarseTimer);
    fetchTimer_.start(timerMilliseconds(fetchPlan_->interval, timing_.fetchTimerScale));
}

void AppModel::startFullDiskAccessPoll() {
    // With access already there, no poll starts and the elapsed timer is left as it is.
    if (hasFullDiskAccess_)
        return;
    accessPollStarted_.start();
    accessPoll_.start();
}

void AppModel::pollAccess() {
    const bool granted = localStoreReadable_();
    // Polling goes on only while access is missing and the limit has not passed; reaching either
    // stops the timer.
    if (!granted && !accessPollStarted_.hasExpired(timing_.accessPollLimit.count())) {
        // The user may have cleared one folder of several: the texts follow the next one.
        findAccessFolder();
        return;
    }
    accessPoll_.stop();
    refresh();
    // When the limit simply ran out, the fields are refreshed but nothing is activated or synced.
    if (hasFullDiskAccess_) {
        emit activateRequested();
        sync(false);
    }
}

void AppModel::findAccessFolder() {
    // assign() compares the whole struct, so the signal fires only when either folder differs from
    // the last search.
    assign(accessFolder_, AccessFolder::find(locator_), &AppModel::accessFolderChanged);
}

} // namespace corvanelle
