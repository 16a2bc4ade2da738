#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace corvanelle {

// A device token could not be stored; the message says why.
class TokenStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the device token lives: one token or none.
class TokenStore {
public:
    virtual ~TokenStore() = default;

    // The token, or none when there is none or it cannot be read (callers treat both as a computer
    // that is not connected). Never throws.
    virtual std::optional<std::string> read() = 0;
    // Replaces the token. Throws TokenStoreError; a failed write keeps the token held before.
    virtual void write(const std::string& token) = 0;
    // Forgets the token; a missing one is no error. Never throws.
    virtual void remove() = 0;
};

} // namespace corvanelle
