#pragma once

namespace corvanelle {

// Whether the application starts when the user logs in. GUI thread only.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    // Never throws; a status that cannot be read is "not enabled".
    virtual bool isEnabled() const = 0;
    // Throws std::runtime_error saying what failed.
    virtual void setEnabled(bool enabled) = 0;
};

} // namespace corvanelle
