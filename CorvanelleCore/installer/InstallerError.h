#pragma once

#include <exception>
#include <ostream>
#include <string>
#include <string_view>

namespace corvanelle {

// The only error the installer's operations throw. Callers read reportCode() and text();
// what() only joins the two for logs.
class InstallerError : public std::exception {
public:
    enum class Kind {
        locked,                // text: the path of the locked file, or a short reason
        writeFailed,           // text: a readable message
        fullDiskAccessMissing, // no text
        mailNotConfigured,     // no text
    };

    static InstallerError locked(std::string pathOrReason);
    static InstallerError writeFailed(std::string message);
    static InstallerError fullDiskAccessMissing();
    static InstallerError mailNotConfigured();

    // The one mapping of any failure to the four cases: an InstallerError stays as it is; a
    // SpikeError's full-disk-access, store-not-found and foreign-locked cases map to their
    // counterparts and every other one to writeFailed with its description; a platform error
    // with EACCES or EPERM is fullDiskAccessMissing; anything else is writeFailed with its text.
    static InstallerError classifying(std::exception_ptr error);

    Kind kind() const noexcept { return kind_; }
    const std::string& text() const noexcept { return text_; }
    // "MAIL_LOCKED", "SIGNATURE_WRITE_FAILED", "FDA_MISSING" or "MAIL_NOT_CONFIGURED".
    std::string_view reportCode() const noexcept;

    const char* what() const noexcept override { return what_.c_str(); }

    friend bool operator==(const InstallerError& a, const InstallerError& b) noexcept {
        return a.kind_ == b.kind_ && a.text_ == b.text_;
    }
    friend std::ostream& operator<<(std::ostream& out, const InstallerError& error);

private:
    InstallerError(Kind kind, std::string text);

    Kind kind_;
    std::string text_;
    std::string what_;
};

} // namespace corvanelle
