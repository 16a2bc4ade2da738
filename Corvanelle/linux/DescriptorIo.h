#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whole reads and writes on a descriptor in plain system calls, retried on EINTR, for the
// start's first step (no Qt, nothing that allocates between fork and exec).
namespace corvanelle::DescriptorIo {

// Writes all of `bytes`; false (errno set) when a write fails or writes nothing.
bool writeAll(int fd, std::string_view bytes);

// Reads to the end, or until more than `limit` bytes have come: a result longer than `limit`
// means the input was larger. A failed read ends the input.
std::string readUpTo(int fd, std::size_t limit);

} // namespace corvanelle::DescriptorIo
