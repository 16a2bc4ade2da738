#pragma once

#include <stdexcept>

namespace corvanelle {

// A property list that cannot be read or written. The text says what is wrong and, for XML,
// on which line and column; callers put the file's name in front of it.
class PlistError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace corvanelle
