#pragma once

#include <cstdint>
#include <string_view>

namespace corvanelle {

// Checks the object graph of a binary property list before libplist reads it: libplist
// recurses once per nesting level and copies every shared object, so a deep graph would
// exhaust its stack and a self-multiplying one its memory. Throws PlistError when the trailer,
// the offset table or a container is malformed, when a container refers to itself, when
// arrays and dictionaries nest deeper than maxDepth, or when the tree it expands to holds
// more than maxValues values.
void checkBinaryPlistShape(std::string_view bytes, int maxDepth, std::uint64_t maxValues);

} // namespace corvanelle
