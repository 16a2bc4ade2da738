#pragma once

#include "Corvanelle/app/EngineSetup.h"
#include "Corvanelle/app/EngineSnapshot.h"
#include "Corvanelle/app/OperationError.h"

#include <QThread>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace corvanelle {

// The one thread that owns the sync engine. Operations run one after another in the order
// they were submitted, never two at once; each one ends with an immutable snapshot posted back
// to the thread that owns this object (the GUI thread). Exceptions of an operation are caught
// here and posted as values.
class EngineWorker : public QThread {
    Q_OBJECT
public:
    // readAccounts runs nothing on the engine: its snapshot lists Mail's accounts anew.
    enum class Operation { load, sync, connect, chooseAccount, disconnect, readAccounts };
    using Body = std::function<void(SyncEngine&)>;

    struct Result {
        Operation operation = Operation::load;
        std::shared_ptr<const EngineSnapshot> snapshot;
        std::optional<OperationError> error;
    };

    // Builds the engine on the worker thread as its first operation (a `load` result follows).
    explicit EngineWorker(EngineSetup setup, QObject* parent = nullptr);
    // Stops the thread; see shutdown(). Never destroys a thread that still runs: call
    // shutdown() first and do not destroy the worker when it returned false.
    ~EngineWorker() override;

    // Queues `body` after every operation submitted before it. False (and nothing queued) once
    // shutdown() has been called.
    bool submit(Operation operation, Body body);

    // Accepts no more operations, drops those not yet started, waits up to `bound` for the
    // running one and stops the thread. True when the thread has ended.
    bool shutdown(std::chrono::milliseconds bound);

signals:
    // On the thread that owns the worker, once per operation, in order.
    void finished(const corvanelle::EngineWorker::Result& result);

protected:
    void run() override;

private:
    struct Job {
        Operation operation;
        Body body;
    };

    std::optional<Job> nextJob();
    Result perform(SyncEngine& engine, const SignatureInstaller& installer, Job job);
    void post(Result result);

    EngineSetup setup_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
};

// The snapshot of `engine` and `installer` as they are now. Runs on the worker thread.
EngineSnapshot takeSnapshot(const SyncEngine& engine, const SignatureInstaller& installer);

} // namespace corvanelle

Q_DECLARE_METATYPE(corvanelle::EngineWorker::Result)
