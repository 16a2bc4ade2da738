#include "Corvanelle/app/AppLifetime.h"

#include "tests/app/support/EventLoop.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/server/SyncEngineHarness.h"

#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;

// Quitting while the engine's thread waits for a server that says nothing ends the process
// normally with 0, instead of destroying a running thread (which aborts).
TEST(AppLifetime, QuittingDuringAStalledFetchExitsWithZero) {
    struct Case {
        const char* name;
        const char* quitWaitMs;
        const char* idleTimeoutSeconds;
    };
    // The request outlasts a short wait; a long one sees the engine's time-out end it first.
    for (const Case& c :
         {Case{"the wait runs out", "300", "30"}, Case{"the request ends within the wait", "60000", "1"}}) {
        SCOPED_TRACE(c.name);
        testing::TempDir home;
        testing::FakeServer server;
        testing::FakeServer::Answer stall;
        stall.pace = testing::FakeServer::Answer::Pace::stall;
        server.script("GET", testing::signaturePath, stall);
        HelperState state;
        state.baseURL = server.baseURL();
        state.deviceId = "dev-1";
        state.save(home.path() / "helper.json");

        QProcess probe;
        probe.start(CORVANELLE_QUIT_PROBE, {QString::fromStdString(home.path().string()),
                                            QString::fromStdString((home.path() / "helper.json").string()),
                                            c.quitWaitMs, c.idleTimeoutSeconds});
        ASSERT_TRUE(probe.waitForStarted());
        ASSERT_TRUE(testing::spinUntil([&] {
            for (const auto& request : server.requests())
                if (request.path == testing::signaturePath)
                    return true;
            return false;
        }));
        ::kill(static_cast<pid_t>(probe.processId()), SIGTERM);
        ASSERT_TRUE(probe.waitForFinished(90'000)) << "it ended";
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << probe.readAllStandardError().toStdString();
        EXPECT_EQ(probe.exitCode(), 0);
    }
}

} // namespace
} // namespace corvanelle
