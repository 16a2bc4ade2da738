#pragma once

// Wall and CPU clocks and medians for the benchmark tables.
#include <algorithm>
#include <ctime>
#include <functional>
#include <vector>

namespace corvanelle::bench {

struct Timing {
    double wall = 0; // ms
    double cpu = 0;  // ms, all threads of the process
};

inline double nowMs(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Median wall and CPU time of `measured`, with `between` run untimed after each repetition.
inline Timing timed(int repetitions, const std::function<void()>& measured,
                    const std::function<void()>& between = {}) {
    std::vector<double> walls;
    std::vector<double> cpus;
    for (int i = 0; i < repetitions; ++i) {
        const double wall = nowMs(CLOCK_MONOTONIC);
        const double cpu = nowMs(CLOCK_PROCESS_CPUTIME_ID);
        measured();
        cpus.push_back(nowMs(CLOCK_PROCESS_CPUTIME_ID) - cpu);
        walls.push_back(nowMs(CLOCK_MONOTONIC) - wall);
        if (between)
            between();
    }
    return {median(walls), median(cpus)};
}

} // namespace corvanelle::bench
