#pragma once

#include "Corvanelle/app/EngineSetup.h"
#include "Corvanelle/app/EngineSnapshot.h"
#include "Corvanelle/app/EngineWorker.h"
#include "Corvanelle/platform/PlatformServices.h"

#include <QObject>
#include <QSettings>
#include <memory>

namespace corvanelle {

// The application's controller: owns the engine worker, keeps the copy of the engine's
// results that the views show and decides when a sync runs. GUI thread only.
class AppModel : public QObject {
    Q_OBJECT
public:
    // `settings` holds the user's choices and outlives the model.
    AppModel(EngineSetup engine, PlatformServices platform, QSettings& settings, QObject* parent = nullptr);
    ~AppModel() override;

    const HelperStatus& status() const { return snapshot_->status; }
    const EngineSnapshot& snapshot() const { return *snapshot_; }

    // Starts the first sync and every automatic trigger. Once per process.
    void start();
    // Stops taking engine operations and waits up to `bound` for the running one. True when
    // the engine's thread has ended; when false the process must end without destroying the
    // model.
    bool shutdown(std::chrono::milliseconds bound);

signals:
    void statusChanged();

private:
    void onFinished(const EngineWorker::Result& result);

    QSettings& settings_;
    PlatformServices platform_;
    std::shared_ptr<const EngineSnapshot> snapshot_ = std::make_shared<EngineSnapshot>();
    EngineWorker worker_;
};

} // namespace corvanelle
