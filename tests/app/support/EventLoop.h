#pragma once

#include <QTest>
#include <chrono>
#include <functional>

namespace corvanelle::testing {

// Runs the event loop until `done` holds or `limit` has passed; true when it held.
inline bool spinUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return QTest::qWaitFor(done, static_cast<int>(limit.count()));
}

// Runs the event loop for `time`.
inline void spinFor(std::chrono::milliseconds time) {
    QTest::qWait(static_cast<int>(time.count()));
}

} // namespace corvanelle::testing
