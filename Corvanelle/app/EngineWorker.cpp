/*
 * Runs the sync engine on its own thread. run() builds the engine and posts a load result. It then
 * takes jobs from a queue filled by submit() under the mutex; each job's body runs, a snapshot is
 * taken, and the result is queued to the owning thread's finished signal. shutdown() flags
 * stopping, drops the queued jobs and waits for the thread to end.
 */
#include "Corvanelle/app/EngineWorker.h"

#include "CorvanelleHelperKit/engine/SignatureInstallerAdapter.h"

#include <QMetaObject>

namespace corvanelle {

// Mail's accounts are read only when the assignment is notFound. A resolveStore that throws leaves
// storeSignaturesDir empty.
EngineSnapshot takeSnapshot(const SyncEngine& engine, const SignatureInstaller& installer) {
    EngineSnapshot snapshot;
    snapshot.status = engine.status();
    snapshot.lastCheckAt = engine.lastCheckAt();
    snapshot.state = engine.state();
    snapshot.accountAssignment = engine.accountAssignment();
    if (snapshot.accountAssignment && snapshot.accountAssignment->kind() == AccountAssignment::Kind::notFound)
        snapshot.mailAccounts = engine.mailAccounts();
    snapshot.installed = installer.state();
    try {
        snapshot.storeSignaturesDir = installer.resolveStore().signaturesDir;
    } catch (...) {
        // no store to write to: nothing of it is watched
    }
    return snapshot;
}

EngineWorker::EngineWorker(EngineSetup setup, QObject* parent) : QThread(parent), setup_(std::move(setup)) {
    // Registering Result lets it travel through the queued call in post().
    qRegisterMetaType<Result>();
}

EngineWorker::~EngineWorker() {
    // With no time limit, so the destructor waits as long as the running operation takes.
    shutdown(std::chrono::milliseconds::max());
}

bool EngineWorker::submit(Operation operation, Body body) {
    {
        std::lock_guard lock(mutex_);
        // After shutdown nothing can be queued, so no job can arrive after the queue was cleared.
        if (stopping_)
            return false;
        jobs_.push_back({operation, std::move(body)});
    }
    wake_.notify_one();
    return true;
}

bool EngineWorker::shutdown(std::chrono::milliseconds bound) {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Jobs dropped here never get a finished result.
        jobs_.clear();
    }
    wake_.notify_one();
    // If the thread never started or has already ended, there is nothing to wait for.
    if (!isRunning())
        return true;
    // The maximum value stands for no limit.
    const QDeadlineTimer deadline = bound == std::chrono::milliseconds::max()
                                        ? QDeadlineTimer(QDeadlineTimer::Forever)
                                        : QDeadlineTimer(bound);
    return wait(deadline);
}

std::optional<EngineWorker::Job> EngineWorker::nextJob() {
    std::unique_lock lock(mutex_);
    // The predicate protects against spurious wake-ups. Stopping wins even if jobs remain.
    wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    if (stopping_)
        return std::nullopt;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
}

EngineWorker::Result EngineWorker::perform(SyncEngine& engine, const SignatureInstaller& installer, Job job) {
    Result result;
    result.operation = job.operation;
    try {
        job.body(engine);
    } catch (...) {
        // A failing body still gets a snapshot below, so the GUI sees whatever state the partial
        // operation left behind.
        result.error = OperationError::from(std::current_exception());
    }
    try {
        result.snapshot = std::make_shared<const EngineSnapshot>(takeSnapshot(engine, installer));
    } catch (...) {
        // Out of memory at worst: the GUI keeps its previous snapshot.
        if (!result.error)
            result.error = OperationError::from(std::current_exception());
    }
    return result;
}

void EngineWorker::post(Result result) {
    // Queued to the thread that owns this object; dropped by Qt if the worker is gone by then.
    QMetaObject::invokeMethod(
        this, [this, result = std::move(result)] { emit finished(result); }, Qt::QueuedConnection);
}

void EngineWorker::run() {
    std::unique_ptr<SyncEngine> engine;
    Result loaded;
    try {
        auto adapter = std::make_shared<SignatureInstallerAdapter>(setup_.installer);
        engine = std::make_unique<SyncEngine>(adapter, setup_.tokens, setup_.transport, setup_.stateURL,
                                              setup_.helperVersion, setup_.osVersion, setup_.deviceName,
                                              setup_.isMailRunning, setup_.now, setup_.jitter);
        // The load job has an empty body, so its result is simply the first snapshot.
        loaded = perform(*engine, setup_.installer, Job{Operation::load, [](SyncEngine&) {}});
    } catch (...) {
        loaded.error = OperationError::from(std::current_exception());
    }
    // Taken before `loaded` is moved. It is set only when the engine itself could not be built; if
    // only the load snapshot failed, later jobs still run normally.
    const std::optional<OperationError> failedToLoad = engine ? std::nullopt : loaded.error;
    post(std::move(loaded));
    while (auto job = nextJob()) {
        if (engine) {
            post(perform(*engine, setup_.installer, std::move(*job)));
        } else {
            // Without an engine every operation fails as the build did; none is left hanging.
            post(Result{job->operation, nullptr, failedToLoad});
        }
    }
}

} // namespace corvanelle
