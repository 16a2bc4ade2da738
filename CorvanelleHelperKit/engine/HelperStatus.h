#pragma once

#include "CorvanelleHelperKit/engine/PendingWrite.h"

#include <optional>
#include <ostream>
#include <string>

namespace corvanelle {

// Where the engine's last operation left this computer; the application shows it.
class HelperStatus {
public:
    enum class Kind {
        waitingForMail,      // a write into Mail's store is needed, but Mail is running
        failed,              // the installer's check or write failed, or the server redirected
                             // to another origin; code() says which
        notConnected,        // no server connection (no base URL, device id or token)
        needsReconnect,      // the server refused the device token; a new personal link is needed
        notPublished,        // connected, but no published signature is cached
        upToDate,            // installed and current, or just written
        damaged,             // damaged, and may only be repaired on the user's request
        needsFullDiskAccess, // Mail's data folder cannot be read
        mailNotConfigured,   // Mail has no signature store to write to
        keyringLocked,       // connected, but the keyring holding the token is locked
        keyringUnavailable,  // connected, but no keyring service answers to give the token
    };

    static HelperStatus waitingForMail(PendingWrite write);
    // `code`: the report code, "MAIL_LOCKED", "SIGNATURE_WRITE_FAILED" or
    // "CROSS_ORIGIN_REDIRECT".
    static HelperStatus failed(std::string code);
    static HelperStatus notConnected();
    static HelperStatus needsReconnect();
    static HelperStatus notPublished();
    static HelperStatus upToDate();
    static HelperStatus damaged();
    static HelperStatus needsFullDiskAccess();
    static HelperStatus mailNotConfigured();
    static HelperStatus keyringLocked();
    static HelperStatus keyringUnavailable();

    Kind kind() const noexcept { return kind_; }
    // The write waited for; present exactly for waitingForMail.
    std::optional<PendingWrite> pendingWrite() const noexcept { return pendingWrite_; }
    // The report code of failed; empty otherwise.
    const std::string& code() const noexcept { return code_; }

    friend bool operator==(const HelperStatus&, const HelperStatus&) = default;
    friend std::ostream& operator<<(std::ostream& out, const HelperStatus& status);

private:
    HelperStatus(Kind kind, std::optional<PendingWrite> pendingWrite, std::string code);

    Kind kind_;
    std::optional<PendingWrite> pendingWrite_;
    std::string code_;
};

} // namespace corvanelle
