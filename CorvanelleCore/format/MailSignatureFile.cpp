/*
 * Builds, encodes and parses Mail signature files: headers, one per line, then a blank line and an
 * HTML body that is quoted-printable when the "Content-Transfer-Encoding" header says so. make()
 * trims the HTML, gives it LF line ends, wraps it in a body element when it has none, inserts the
 * marker and sets four headers. encoded() writes those headers and the body; parse() reads any
 * bytes back, splitting at the first blank line and folding indented lines into the header before
 * them. The same isQuotedPrintable() check decides both encoding and decoding.
 */
#include "CorvanelleCore/format/MailSignatureFile.h"

#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/format/QuotedPrintable.h"
#include "CorvanelleCore/util/AsciiCase.h"
#include "CorvanelleCore/util/LineEnds.h"
#include "CorvanelleCore/util/TextEncoding.h"
#include "CorvanelleCore/util/TextTrim.h"

namespace corvanelle {

namespace {

// Used only to wrap HTML that has no body element of its own.
constexpr std::string_view bodyOpeningTag =
    R"(<body style="overflow-wrap: break-word; -webkit-nbsp-mode: space; line-break: after-white-space;">)";
constexpr std::string_view bodyClosingTag = "</body>";

// Every CR LF, and every run of CRs that ends in LF, as one LF: the line ends the text has once
// the encoder and decoder have been through it, so a made file equals its own read-back.
std::string withFileLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n') {
            // Example: "a\r\r\nb" becomes "a\nb"; a CR not followed by LF stays.
            while (!out.empty() && out.back() == '\r')
                out.pop_back();
        }
        out.push_back(c);
    }
    return out;
}

std::string withMarkerBeforeClosingTags(std::string_view text, std::string_view marker) {
    std::string out;
    std::size_t from = 0;
    for (;;) {
        // The search ignores ASCII case and resumes past each tag found, so the marker goes before
        // every closing body tag.
        const std::size_t at = findIgnoringAsciiCase(text, bodyClosingTag, from);
        if (at == std::string_view::npos)
            break;
        out.append(text.substr(from, at - from));
        out.append(marker);
        out.append(bodyClosingTag);
        from = at + bodyClosingTag.size();
    }
    out.append(text.substr(from));
    return out;
}

bool isQuotedPrintable(const MailSignatureFile& file) {
    const auto encoding = file.header("Content-Transfer-Encoding");
    return encoding && asciiLowercased(*encoding) == "quoted-printable";
}

void readHeaderLine(std::string_view line, std::vector<MailSignatureFile::Header>& headers) {
    if (line.empty())
        return;
    // A continuation line is joined with "\n", keeping its leading whitespace; one before any
    // header falls through and needs a colon like any other line.
    if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
        headers.back().value += '\n';
        headers.back().value += line;
        return;
    }
    const std::size_t colon = line.find(':');
    // A line without a colon is dropped.
    if (colon == std::string_view::npos)
        return;
    // The name is kept as written; only the value is trimmed of spaces and tabs.
    headers.push_back(
        {std::string(line.substr(0, colon)), std::string(trimSpacesAndTabs(line.substr(colon + 1)))});
}

} // namespace

MailSignatureFile MailSignatureFile::make(std::string_view html, std::string_view messageID,
                                          std::string_view mailBuild, std::string_view marker) {
    std::string text = withFileLineEnds(trimWhitespaceAndNewlines(html));
    if (findIgnoringAsciiCase(text, "<body") == std::string::npos)
        text = std::string(bodyOpeningTag) + text + std::string(bodyClosingTag);
    // Inserted only when the marker appears nowhere in the text.
    if (text.find(marker) == std::string::npos)
        text = withMarkerBeforeClosingTags(text, marker);

    MailSignatureFile file;
    file.headers = {
        {"Content-Transfer-Encoding", "quoted-printable"},
        {"Content-Type", "text/html;\n\tcharset=utf-8"},
        {"Message-Id", "<" + std::string(messageID) + ">"},
        {"Mime-Version", mimeVersion(mailBuild)},
    };
    file.html = std::move(text);
    return file;
}

Bytes MailSignatureFile::encoded() const {
    Bytes out;
    for (const Header& h : headers)
        out += h.name + ": " + h.value + "\n";
    out += "\n";
    out += isQuotedPrintable(*this) ? QuotedPrintable::encode(html) : html;
    return out;
}

MailSignatureFile MailSignatureFile::parse(const Bytes& bytes) {
    // ISO 8859-1 gives a character for every byte, so every file reads as text.
    const std::string text = crLfToLf(isValidUtf8(bytes) ? bytes : latin1ToUtf8(bytes));
    const std::size_t separator = text.find("\n\n");
    if (separator == std::string::npos)
        throw SpikeError::io("signature file has no header/body separator");

    MailSignatureFile file;
    const std::string_view headerText = std::string_view(text).substr(0, separator);
    std::size_t lineStart = 0;
    for (;;) {
        const std::size_t lineEnd = headerText.find('\n', lineStart);
        // With no more newline, lineEnd is npos and the substring runs to the end, giving the last
        // line.
        readHeaderLine(headerText.substr(lineStart, lineEnd - lineStart), file.headers);
        if (lineEnd == std::string_view::npos)
            break;
        lineStart = lineEnd + 1;
    }
    const std::string_view body = std::string_view(text).substr(separator + 2);
    // Decoded bytes need not be valid UTF-8, so they are repaired before becoming the HTML.
    file.html = isQuotedPrintable(file) ? repairUtf8(QuotedPrintable::decode(body)) : std::string(body);
    return file;
}

std::optional<std::string> MailSignatureFile::header(std::string_view name) const {
    for (const Header& h : headers) {
        // Names compare ignoring ASCII case, and the first matching header wins.
        if (equalsIgnoringAsciiCase(h.name, name))
            return h.value;
    }
    return std::nullopt;
}

std::string MailSignatureFile::mimeVersion(std::string_view mailBuild) {
    // The parentheses around the build are escaped with backslashes: build "X" gives "1.0 (Mac OS
    // X Mail 16.0 \(X\))".
    return "1.0 (Mac OS X Mail 16.0 \\(" + std::string(mailBuild) + "\\))";
}

} // namespace corvanelle
