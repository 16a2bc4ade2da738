#pragma once

#include <exception>
#include <string>

namespace corvanelle {

// A failed engine operation, carried back to the GUI thread as a value: exceptions never
// cross into Qt.
struct OperationError {
    enum class Kind {
        server,          // the server answered with a status the operation does not accept
        network,         // no answer from the server
        invalidResponse, // an answer that could not be used
        installer,       // Mail's store could not be changed (Mail open, write failed, ...)
        noKeyring,       // no keyring service to keep the device token in
        keyring,         // the keyring did not take the token (locked, refused, failed)
        other,           // anything else
    };

    Kind kind = Kind::other;
    int httpStatus = 0; // server only
    std::string text;   // what went wrong, for the log; never shown as is

    // The error behind `error`, classified.
    static OperationError from(std::exception_ptr error);

    friend bool operator==(const OperationError&, const OperationError&) = default;
};

} // namespace corvanelle
