#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace corvanelle {

// A device token could not be stored; the message says why.
class TokenStoreError : public std::runtime_error {
public:
    enum class Reason {
        unavailable, // there is nothing to store into (no keyring service, or it does not answer)
        refused,     // the store is there but did not take the token (refused, failed)
        locked,      // the store is there but locked: a person must unlock it first
    };

    explicit TokenStoreError(const std::string& message, Reason reason = Reason::refused)
        : std::runtime_error(message), reason_(reason) {}

    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// Where the device token lives: one token or none.
class TokenStore {
public:
    virtual ~TokenStore() = default;

    // The token, or none when there is none (or its bytes are no text). Throws TokenStoreError
    // when a token may be there but cannot be read now: `locked` until a person unlocks the
    // store, `unavailable` while no store answers. Those never mean "not connected".
    virtual std::optional<std::string> read() = 0;
    // Replaces the token. Throws TokenStoreError; a failed write keeps the token held before.
    virtual void write(const std::string& token) = 0;
    // Forgets the token; a missing one is no error. Never throws.
    virtual void remove() = 0;
    // Throws TokenStoreError when a write could not succeed now (`locked` when a person must
    // unlock the store first), so that a connect stops before the server registers anything.
    // Never asks a person. A store that can always write keeps this default.
    virtual void checkWritable() {}
};

} // namespace corvanelle
