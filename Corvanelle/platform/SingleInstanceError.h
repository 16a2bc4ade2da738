#pragma once

#include <stdexcept>

namespace corvanelle {

// A start could neither serve nor hand its message on; the message says what failed and where.
class SingleInstanceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace corvanelle
