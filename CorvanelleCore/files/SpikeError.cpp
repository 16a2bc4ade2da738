/*
 * Builds each SpikeError's message once, at construction, from its kind, its single text and, for
 * the Full Disk Access case, the host application's name. The factories only choose the kind.
 * what() returns the stored message, so the pointer stays valid for as long as the error does.
 */
#include "CorvanelleCore/files/SpikeError.h"

namespace corvanelle {

namespace {

std::string describe(SpikeError::Kind kind, const std::string& text, const std::string& host) {
    using Kind = SpikeError::Kind;
    // The switch has one case per Kind. The return after it is reached only by a value outside the
    // enumeration, and then the bare text is used.
    switch (kind) {
    case Kind::fullDiskAccessMissing:
        // host appears twice: once as the entry to turn on and once as the application to reopen.
        // For example, host "Terminal" asks to turn on "Terminal" and then to quit and reopen
        // Terminal.
        return "No access to " + text +
               " (Operation not permitted).\nmacOS protects Mail's data folder. Fix:\n"
               "  1. Open System Settings > Privacy & Security > Full Disk Access.\n"
               "  2. Turn on \"" +
               host + "\" (add it with + if it is missing).\n  3. Quit and reopen " + host +
               ", then run this command again.";
    case Kind::storeNotFound:
        return "Mail signature store not found: " + text;
    case Kind::nameNotAllowed:
        return "Refusing name \"" + text +
               "\". The spike only writes a signature named exactly \"Corvanelle Test\".";
    // The path is placed first, so the message begins with the file that is locked.
    case Kind::foreignFileLocked:
        return text + " is locked (uchg) and is not ours. We never unlock files we did not create. "
                      "Unlock it in Finder > Get Info if you want to continue.";
    case Kind::plistUnexpectedFormat:
        return "Unexpected plist format: " + text;
    case Kind::verificationFailed:
        return "Verification failed: " + text;
    case Kind::notOurs:
        return "Refusing to touch a signature that is not ours: " + text;
    case Kind::accountNotFound:
        return "Account not found in AccountsMap.plist: " + text;
    case Kind::noState:
        return "No spike state found: " + text;
    // io already carries a complete message, so it is used unchanged with no prefix.
    case Kind::io:
        return text;
    // mailRunning carries no text; the message is fixed and tells the person how to proceed.
    case Kind::mailRunning:
        return "Mail is running. Mail keeps its own copy of the signature list and can overwrite our "
               "change.\n"
               "Quit Mail yourself (Mail > Quit Mail), then run again.\n"
               "For spike observation only: add --allow-mail-running. This tool never quits Mail.";
    }
    return text;
}

} // namespace

// description_ is declared after kind_, text_ and host_, so those three are initialised first and
// describe can read them.
SpikeError::SpikeError(Kind kind, std::string text, std::string host)
    : kind_(kind), text_(std::move(text)), host_(std::move(host)),
      description_(describe(kind_, text_, host_)) {}

SpikeError SpikeError::fullDiskAccessMissing(std::string path, std::string host) {
    return SpikeError(Kind::fullDiskAccessMissing, std::move(path), std::move(host));
}
SpikeError SpikeError::storeNotFound(std::string text) {
    return SpikeError(Kind::storeNotFound, std::move(text));
}
SpikeError SpikeError::nameNotAllowed(std::string name) {
    return SpikeError(Kind::nameNotAllowed, std::move(name));
}
SpikeError SpikeError::foreignFileLocked(std::string path) {
    return SpikeError(Kind::foreignFileLocked, std::move(path));
}
SpikeError SpikeError::plistUnexpectedFormat(std::string text) {
    return SpikeError(Kind::plistUnexpectedFormat, std::move(text));
}
SpikeError SpikeError::verificationFailed(std::string text) {
    return SpikeError(Kind::verificationFailed, std::move(text));
}
SpikeError SpikeError::notOurs(std::string text) {
    return SpikeError(Kind::notOurs, std::move(text));
}
SpikeError SpikeError::accountNotFound(std::string text) {
    return SpikeError(Kind::accountNotFound, std::move(text));
}
SpikeError SpikeError::noState(std::string text) {
    return SpikeError(Kind::noState, std::move(text));
}
SpikeError SpikeError::io(std::string text) {
    return SpikeError(Kind::io, std::move(text));
}
SpikeError SpikeError::mailRunning() {
    // The text is empty here, so any two mailRunning errors compare equal.
    return SpikeError(Kind::mailRunning, {});
}

} // namespace corvanelle
