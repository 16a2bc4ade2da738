#pragma once

#include "CorvanelleCore/util/Bytes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanelle {

// One of Mail's ".mailsignature" files: a block of MIME headers, an empty line and the
// signature's HTML as the (usually quoted-printable) body. Pure values; no file work here.
struct MailSignatureFile {
    struct Header {
        std::string name; // as written before the first ":" (not trimmed)
        std::string value;
        friend bool operator==(const Header&, const Header&) = default;
    };

    std::vector<Header> headers; // in file order; a name may occur twice
    std::string html;

    friend bool operator==(const MailSignatureFile&, const MailSignatureFile&) = default;

    // Marks a signature as the program's own.
    static inline const std::string productMarker = "<!-- corvanelle -->";
    // Marks the test signature of the test tool.
    static inline const std::string marker = "<!-- corvanelle-spike -->";

    // A file for the HTML: trimmed, line ends as the file will read back (LF), wrapped in a body
    // element when it has none, and `marker` put before every closing body tag unless already
    // present. `messageID` is a UUID's 36-character upper-case text. Never fails.
    static MailSignatureFile make(std::string_view html, std::string_view messageID,
                                  std::string_view mailBuild, std::string_view marker);

    // The complete file bytes (LF line ends, no CR anywhere in the headers).
    Bytes encoded() const;

    // Reads a file (UTF-8, else ISO 8859-1; CR LF or LF). Throws SpikeError::io when it has no
    // empty line between headers and body.
    static MailSignatureFile parse(const Bytes& bytes);

    // The value of the first header whose name matches ignoring case.
    std::optional<std::string> header(std::string_view name) const;

    // Mime-Version value for Mail's build, e.g. 1.0 (Mac OS X Mail 16.0 \(3901.200.71.1.16\)).
    static std::string mimeVersion(std::string_view mailBuild);
};

} // namespace corvanelle
