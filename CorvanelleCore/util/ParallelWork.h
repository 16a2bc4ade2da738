#pragma once

#include <cstddef>
#include <functional>

namespace corvanelle {

// Runs work(i) for every i below `count`, on up to four threads (this one included) once there
// are at least `perThread` items for each. An error that work(i) throws does not stop the
// others; when all are done, the error of the lowest i is thrown, so the outcome does not
// depend on the threads' timing. Where no further thread can be started the started ones do
// all the work.
void forEachInParallel(std::size_t count, std::size_t perThread,
                       const std::function<void(std::size_t)>& work);

} // namespace corvanelle
