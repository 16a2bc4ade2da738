#pragma once

#include <stdexcept>

namespace corvanelle {

// The login item could not be changed; the message says what failed and where.
class LoginItemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the application starts when the user logs in. GUI thread only.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    // True only when the system will start this very application at login. Never throws; a
    // status that cannot be read is "not enabled".
    virtual bool isEnabled() const = 0;
    // Registers (on) or unregisters (off) the application. Throws LoginItemError (a
    // std::runtime_error) saying what failed.
    virtual void setEnabled(bool enabled) = 0;
};

} // namespace corvanelle
