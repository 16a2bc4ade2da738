#include "CorvanelleCore/util/ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace corvanelle {

namespace {

// Enough to hide the waits on the disk of small reads; more would only contend with the
// program's other work.
constexpr std::size_t maxThreads = 4;

} // namespace

void forEachInParallel(std::size_t count, std::size_t perThread,
                       const std::function<void(std::size_t)>& work) {
    std::vector<std::exception_ptr> errors(count);
    std::atomic<std::size_t> next{0};
    const auto drain = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                work(i);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    const std::size_t helpers = std::min(maxThreads, count / std::max<std::size_t>(perThread, 1) + 1) - 1;
    {
        std::vector<std::jthread> threads;
        try {
            for (std::size_t i = 0; i < helpers; ++i)
                threads.emplace_back(drain);
        } catch (const std::system_error&) {
            // no more threads to be had
        }
        drain();
    } // joins
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

} // namespace corvanelle
