#pragma once

#include <cstdint>
#include <string_view>

namespace corvanelle {

struct BinaryPlistShape {
    // Some UTF-16 string value holds a lone surrogate, which libplist drops when it reads it.
    bool loneSurrogates = false;
};

// Checks the object graph of a binary property list before libplist reads it: libplist
// recurses once per nesting level and copies every shared object, so a deep graph would
// exhaust its stack and a self-multiplying one its memory. Throws PlistError when the trailer,
// the offset table or a container is malformed, when a container refers to itself, when
// arrays and dictionaries nest deeper than maxDepth, when the tree it expands to holds more
// than maxValues values, when a string holds a NUL or a dictionary key a lone surrogate.
BinaryPlistShape checkBinaryPlistShape(std::string_view bytes, int maxDepth, std::uint64_t maxValues);

// Gives every string of `root` (libplist's tree read from `bytes`, which passed the check above)
// that holds a lone surrogate its exact text back, in the form of detail/Utf16Text.h. Throws
// PlistError when the tree does not have the shape of the bytes.
void restoreLoneSurrogates(std::string_view bytes, void* root);

} // namespace corvanelle
