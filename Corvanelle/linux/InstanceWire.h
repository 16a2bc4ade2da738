#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What one start says to the serving instance over its socket: a 4-byte big-endian length and
// that many bytes of UTF-8, answered by the one byte `taken` once the message is the instance's.
// Both sides check that the other runs under their own uid.
namespace corvanelle::InstanceWire {

inline constexpr std::uint32_t maxMessageBytes = 4096;
inline constexpr char taken = 1;

std::string frame(std::string_view message);
// The length a frame announces; its first 4 bytes must be there.
std::uint32_t announcedLength(const char* header);
// Whether the process at the other end of the connected socket `fd` runs under our real uid.
bool peerIsUs(int fd);

} // namespace corvanelle::InstanceWire
