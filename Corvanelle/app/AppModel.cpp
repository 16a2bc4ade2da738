#include "Corvanelle/app/AppModel.h"

namespace corvanelle {

AppModel::AppModel(EngineSetup engine, PlatformServices platform, QSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings), platform_(std::move(platform)), worker_(std::move(engine)) {
    connect(&worker_, &EngineWorker::finished, this, &AppModel::onFinished);
    worker_.start();
}

AppModel::~AppModel() {
    worker_.shutdown(std::chrono::milliseconds::max());
}

void AppModel::start() {
    worker_.submit(EngineWorker::Operation::sync, [](SyncEngine& engine) { engine.sync(true, false); });
}

bool AppModel::shutdown(std::chrono::milliseconds bound) {
    return worker_.shutdown(bound);
}

void AppModel::onFinished(const EngineWorker::Result& result) {
    if (!result.snapshot)
        return;
    const bool changed = !(result.snapshot->status == snapshot_->status);
    snapshot_ = result.snapshot;
    if (changed)
        emit statusChanged();
}

} // namespace corvanelle
