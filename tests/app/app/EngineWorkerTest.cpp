/*
 * Checks EngineWorker, which runs submitted operations one at a time on its own thread and reports
 * each result through the finished signal in submission order. On start it also reports a load
 * result, so three submissions give four results. Exceptions thrown by an operation come back as
 * error values with a kind, next to a snapshot of the engine. Once shutdown has finished, submit
 * refuses further work.
 */
#include "Corvanelle/app/EngineWorker.h"

#include "CorvanelleCore/installer/InstallerError.h"
#include "CorvanelleHelperKit/linux/CurlTransport.h"
#include "tests/app/support/EventLoop.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/server/ManualClock.h"
#include "tests/support/server/MemoryTokenStore.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace corvanelle {
namespace {

using testing::TempDir;

// The engine is built over an empty temporary home, an in-memory token store and a clock that
// moves only when told, so it starts with no connection.
EngineSetup notConnectedSetup(const TempDir& temp) {
    SignatureInstaller installer(StoreLocator(temp.path() / "home"), temp.path() / "data" / "installed.json",
                                 "1");
    return EngineSetup{std::move(installer),
                       std::make_shared<MemoryTokenStore>(),
                       std::make_shared<CurlTransport>(),
                       temp.path() / "data" / "helper.json",
                       "1.0",
                       "Debian 12",
                       "laptop",
                       [] { return false; },
                       testing::ManualClock().function()};
}

TEST(EngineWorker, RunsOperationsInOrderOnItsOwnThreadAndPostsErrorsAsValues) {
    TempDir temp;
    EngineWorker worker(notConnectedSetup(temp));
    std::vector<EngineWorker::Result> results;
    QObject::connect(&worker, &EngineWorker::finished,
                     [&](const EngineWorker::Result& result) { results.push_back(result); });
    // The first result, before any submission, is the worker's own load.
    worker.start();

    // Compared with the thread of each operation, which must never be this one.
    const auto gui = std::this_thread::get_id();
    std::vector<std::thread::id> threads;
    worker.submit(EngineWorker::Operation::sync, [&](SyncEngine& engine) {
        threads.push_back(std::this_thread::get_id());
        engine.sync(true, false);
    });
    worker.submit(EngineWorker::Operation::disconnect, [&](SyncEngine&) {
        threads.push_back(std::this_thread::get_id());
        // An InstallerError is reported with Kind::installer.
        throw InstallerError::locked("Mail is open");
    });
    worker.submit(EngineWorker::Operation::connect,
                  [](SyncEngine&) { throw std::runtime_error("no keyring"); });

    // spinUntil runs the event loop, so signals queued from the worker thread reach the connected
    // lambda.
    ASSERT_TRUE(testing::spinUntil([&] { return results.size() == 4; }));
    EXPECT_EQ(results[0].operation, EngineWorker::Operation::load);
    EXPECT_EQ(results[1].operation, EngineWorker::Operation::sync);
    EXPECT_EQ(results[2].operation, EngineWorker::Operation::disconnect);
    EXPECT_EQ(results[3].operation, EngineWorker::Operation::connect);
    for (const auto& thread : threads)
        EXPECT_NE(thread, gui);
    EXPECT_FALSE(results[1].error);
    ASSERT_TRUE(results[1].snapshot);
    EXPECT_EQ(results[1].snapshot->status, HelperStatus::notConnected());
    EXPECT_TRUE(results[1].snapshot->lastCheckAt) << "the sync ran and recorded its check";
    ASSERT_TRUE(results[2].error);
    EXPECT_EQ(results[2].error->kind, OperationError::Kind::installer);
    ASSERT_TRUE(results[3].error);
    EXPECT_EQ(results[3].error->kind, OperationError::Kind::other);
    EXPECT_EQ(results[3].error->text, "no keyring");
    // Even an operation that threw reports a snapshot of the engine.
    ASSERT_TRUE(results[3].snapshot) << "a failed operation still reports the engine as it is";

    EXPECT_TRUE(worker.shutdown(std::chrono::seconds(5)));
    // Once shutdown has succeeded, submit returns false and queues nothing.
    EXPECT_FALSE(worker.submit(EngineWorker::Operation::sync, [](SyncEngine&) {}));
}

} // namespace
} // namespace corvanelle
