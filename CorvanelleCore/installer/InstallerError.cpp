/*
 * Builds the installer's single error type and turns any caught exception into one of its four
 * kinds. The private constructor fixes what() once: the report code, then ": " and the text when
 * there is any. Because what() points into that stored string, it stays valid for the object's
 * whole life. classifying() rethrows the captured exception and picks the mapping by its type: an
 * InstallerError passes through unchanged, a SpikeError goes through fromSpikeError, any other
 * std::exception goes through fromOtherError, and anything else ends as writeFailed.
 */
#include "CorvanelleCore/installer/InstallerError.h"

#include "CorvanelleCore/files/PlatformError.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/store/StoreLocator.h"

#include <cerrno>

namespace corvanelle {

namespace {

// Only three SpikeError kinds have their own counterpart. Every other kind becomes writeFailed
// carrying description(), whereas locked carries text().
InstallerError fromSpikeError(const SpikeError& error) {
    switch (error.kind()) {
    case SpikeError::Kind::fullDiskAccessMissing:
        return InstallerError::fullDiskAccessMissing();
    case SpikeError::Kind::storeNotFound:
        return InstallerError::mailNotConfigured();
    case SpikeError::Kind::foreignFileLocked:
        return InstallerError::locked(error.text());
    default:
        return InstallerError::writeFailed(error.description());
    }
}

InstallerError fromOtherError(const std::exception& error) {
    // Permission denied on a read or a write means the program lacks access to Mail's folder.
    const auto code = platformErrorCode(error);
    // fullDiskAccessMissing needs two things: StoreLocator must judge the error noPermission, and
    // the platform code must be EACCES or EPERM. Any other mix, such as noPermission with no
    // platform code, becomes writeFailed with what().
    if (StoreLocator::access(error) == StoreAccess::noPermission && code &&
        (*code == EACCES || *code == EPERM))
        return InstallerError::fullDiskAccessMissing();
    return InstallerError::writeFailed(error.what());
}

} // namespace

// what_ is built here, so it always matches kind_ and text_. For example, locked("a/b") gives
// "MAIL_LOCKED: a/b", while fullDiskAccessMissing() gives just "FDA_MISSING".
InstallerError::InstallerError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {
    what_ = std::string(reportCode());
    if (!text_.empty())
        what_ += ": " + text_;
}

InstallerError InstallerError::locked(std::string pathOrReason) {
    return {Kind::locked, std::move(pathOrReason)};
}
InstallerError InstallerError::writeFailed(std::string message) {
    return {Kind::writeFailed, std::move(message)};
}
InstallerError InstallerError::fullDiskAccessMissing() {
    return {Kind::fullDiskAccessMissing, {}};
}
InstallerError InstallerError::mailNotConfigured() {
    return {Kind::mailNotConfigured, {}};
}

InstallerError InstallerError::classifying(std::exception_ptr error) {
    try {
        // A null pointer skips the rethrow and falls through to writeFailed("unknown error"), as
        // does a thrown value that is not a std::exception.
        if (error)
            std::rethrow_exception(error);
    } catch (const InstallerError& e) {
        return e;
    } catch (const SpikeError& e) {
        return fromSpikeError(e);
    } catch (const std::exception& e) {
        return fromOtherError(e);
    } catch (...) {
    }
    return writeFailed("unknown error");
}

// mailNotConfigured breaks out of the switch and reaches the final return. Keeping a return after
// the switch means every path, including an out-of-range kind_, yields a code.
std::string_view InstallerError::reportCode() const noexcept {
    switch (kind_) {
    case Kind::locked:
        return "MAIL_LOCKED";
    case Kind::writeFailed:
        return "SIGNATURE_WRITE_FAILED";
    case Kind::fullDiskAccessMissing:
        return "FDA_MISSING";
    case Kind::mailNotConfigured:
        break;
    }
    return "MAIL_NOT_CONFIGURED";
}

std::ostream& operator<<(std::ostream& out, const InstallerError& error) {
    return out << error.what();
}

} // namespace corvanelle
