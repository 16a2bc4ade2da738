#pragma once

#include <mutex>
#include <utility>

namespace corvanelle {

// A process-wide value that tests replace for a while: a hook run before each change, a
// stand-in for a platform call. Reading and replacing are safe from any thread.
template <typename Value> class SeamSlot {
public:
    Value get() const {
        const std::lock_guard lock(mutex_);
        return value_;
    }

    // Puts `value` in for the scope's lifetime and the earlier one back afterwards.
    class Scope {
    public:
        Scope(SeamSlot& slot, Value value) : slot_(slot) {
            const std::lock_guard lock(slot_.mutex_);
            previous_ = std::exchange(slot_.value_, std::move(value));
        }
        ~Scope() {
            const std::lock_guard lock(slot_.mutex_);
            slot_.value_ = std::move(previous_);
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        SeamSlot& slot_;
        Value previous_{};
    };

private:
    mutable std::mutex mutex_;
    Value value_{};
};

} // namespace corvanelle
