#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace corvanelle::testing {

// A clock that moves only when a test moves it. function() gives a callable that services take
// as their clock; it shares the time with this object and stays valid after it goes away.
class ManualClock {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // 2024-05-01T10:00:00Z: whole seconds, so times survive a trip through a file unchanged.
    static constexpr TimePoint defaultStart = TimePoint(std::chrono::seconds(1714557600));

    explicit ManualClock(TimePoint start = defaultStart) : now_(std::make_shared<TimePoint>(start)) {}

    TimePoint now() const { return *now_; }
    void set(TimePoint time) { *now_ = time; }
    void advance(std::chrono::system_clock::duration step) { *now_ += step; }

    std::function<TimePoint()> function() const {
        return [time = now_] { return *time; };
    }

private:
    std::shared_ptr<TimePoint> now_;
};

} // namespace corvanelle::testing
