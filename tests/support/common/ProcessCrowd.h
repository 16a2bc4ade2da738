#pragma once

#include <cstddef>
#include <sys/types.h>
#include <vector>

namespace corvanelle::testing {

// `count` processes of this user that sleep until the object goes, then are killed and reaped:
// a busy process table. Spawned, not forked, so that a large program makes them quickly.
class ProcessCrowd {
public:
    explicit ProcessCrowd(int count);
    ~ProcessCrowd();
    ProcessCrowd(const ProcessCrowd&) = delete;
    ProcessCrowd& operator=(const ProcessCrowd&) = delete;

    std::size_t size() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

} // namespace corvanelle::testing
