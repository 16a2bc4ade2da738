#pragma once

#include <QTest>
#include <chrono>
#include <functional>

namespace corvanelle::testing {

// How long a test waits at most for an event of another process or thread: far beyond what a
// loaded machine delays it by. The wait ends with the event, so only a failure waits this long.
inline constexpr std::chrono::seconds eventLimit{60};

// Runs the event loop until `done` holds or `limit` has passed; true when it held.
inline bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = eventLimit) {
    return QTest::qWaitFor(done, static_cast<int>(limit.count()));
}

// Runs the event loop for `time`.
inline void spinFor(std::chrono::milliseconds time) {
    QTest::qWait(static_cast<int>(time.count()));
}

} // namespace corvanelle::testing
