/*
 * Builds the status values the engine reports. Each named factory passes its kind to the private
 * constructor, which fills pendingWrite only for waitingForMail and code only for failed. Because
 * of this, the defaulted equality compares exactly the payload each kind carries. The stream
 * operator prints the kind's name, adding the write or the code in parentheses.
 */
#include "CorvanelleHelperKit/engine/HelperStatus.h"

namespace corvanelle {

HelperStatus::HelperStatus(Kind kind, std::optional<PendingWrite> pendingWrite, std::string code)
    : kind_(kind), pendingWrite_(pendingWrite), code_(std::move(code)) {}

HelperStatus HelperStatus::waitingForMail(PendingWrite write) {
    return {Kind::waitingForMail, write, {}};
}
HelperStatus HelperStatus::failed(std::string code) {
    return {Kind::failed, std::nullopt, std::move(code)};
}
HelperStatus HelperStatus::notConnected() {
    return {Kind::notConnected, std::nullopt, {}};
}
HelperStatus HelperStatus::needsReconnect() {
    return {Kind::needsReconnect, std::nullopt, {}};
}
HelperStatus HelperStatus::notPublished() {
    return {Kind::notPublished, std::nullopt, {}};
}
HelperStatus HelperStatus::upToDate() {
    return {Kind::upToDate, std::nullopt, {}};
}
HelperStatus HelperStatus::damaged() {
    return {Kind::damaged, std::nullopt, {}};
}
HelperStatus HelperStatus::needsFullDiskAccess() {
    return {Kind::needsFullDiskAccess, std::nullopt, {}};
}
HelperStatus HelperStatus::mailNotConfigured() {
    return {Kind::mailNotConfigured, std::nullopt, {}};
}
HelperStatus HelperStatus::keyringLocked() {
    return {Kind::keyringLocked, std::nullopt, {}};
}
HelperStatus HelperStatus::keyringUnavailable() {
    return {Kind::keyringUnavailable, std::nullopt, {}};
}

std::ostream& operator<<(std::ostream& out, const HelperStatus& status) {
    switch (status.kind()) {
    case HelperStatus::Kind::waitingForMail:
        // Dereferences without a check, because waitingForMail is the only factory that stores a
        // write.
        return out << "waitingForMail(" << *status.pendingWrite() << ")";
    case HelperStatus::Kind::failed:
        // Example: failed("MAIL_LOCKED") prints failed(MAIL_LOCKED).
        return out << "failed(" << status.code() << ")";
    case HelperStatus::Kind::notConnected:
        return out << "notConnected";
    case HelperStatus::Kind::needsReconnect:
        return out << "needsReconnect";
    case HelperStatus::Kind::notPublished:
        return out << "notPublished";
    case HelperStatus::Kind::upToDate:
        return out << "upToDate";
    case HelperStatus::Kind::damaged:
        return out << "damaged";
    case HelperStatus::Kind::needsFullDiskAccess:
        return out << "needsFullDiskAccess";
    case HelperStatus::Kind::keyringLocked:
        return out << "keyringLocked";
    case HelperStatus::Kind::keyringUnavailable:
        return out << "keyringUnavailable";
    case HelperStatus::Kind::mailNotConfigured:
        // mailNotConfigured breaks out to the final return. That return also catches a value
        // outside the enumerators, so the function always returns the stream.
        break;
    }
    return out << "mailNotConfigured";
}

} // namespace corvanelle
