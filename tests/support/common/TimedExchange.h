#pragma once

#include "CorvanelleCore/platform/FileExchange.h"

#include <chrono>
#include <optional>
#include <vector>

namespace corvanelle::testing {

// The platform's swap, each call timed: install it with FileChanges::ExchangeScope to see how
// long a write shows which file under a name.
class TimedExchange final : public FileExchange {
public:
    using Clock = std::chrono::steady_clock;
    struct Call {
        Clock::time_point start;
        Clock::time_point end;
    };

    bool exchange(const std::filesystem::path& first, const std::filesystem::path& second) const override {
        const Clock::time_point start = Clock::now();
        const bool done = systemFileExchange().exchange(first, second);
        calls_.push_back({start, Clock::now()});
        return done;
    }
    bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) const override {
        return systemFileExchange().renameNoReplace(from, to);
    }

    void clear() { calls_.clear(); }
    // From the start of the first swap to the end of the second since clear(), in microseconds:
    // how long a swap that was undone showed the new file; none when there was no second swap.
    std::optional<double> undoneAfterUs() const {
        if (calls_.size() < 2)
            return std::nullopt;
        return std::chrono::duration<double, std::micro>(calls_[1].end - calls_[0].start).count();
    }

private:
    mutable std::vector<Call> calls_;
};

} // namespace corvanelle::testing
