/*
 * Encodes text as quoted-printable and decodes it back. encode first turns CR LF into LF, then
 * cuts the text at each LF and gives every line to encodeLine, which escapes bytes and adds soft
 * breaks; each hard LF is written bare between lines, and the whole result closes with a soft
 * break. decode walks the text once, dropping soft breaks, turning a valid "=XX" into its byte and
 * copying every other byte as it stands.
 */
#include "CorvanelleCore/format/QuotedPrintable.h"

#include "CorvanelleCore/util/HexDigits.h"
#include "CorvanelleCore/util/LineEnds.h"

#include <cstdint>

namespace corvanelle::QuotedPrintable {

namespace {

// encodeLine breaks before a piece would bring the line to this length, so a line keeps at most 75
// characters and, with its soft-break "=", at most 76.
constexpr std::size_t lineLimit = 76;

// "=" and the byte's two upper-case hex digits; for example 0xE9 gives digits[14] and digits[9],
// "=E9".
std::string escaped(std::uint8_t byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return {'=', digits[byte >> 4], digits[byte & 0x0F]};
}

void encodeLine(std::string_view line, std::string& out) {
    std::string outputLine;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(line[i]);
        const bool blank = byte == '\t' || byte == ' ';
        // Printable ASCII except "=" is kept as it is; a space or tab is kept only when another
        // byte follows it on the line, so a blank at the line end is escaped (" " gives "=20") and
        // is not lost as trailing white space.
        const bool literal = (byte >= 0x21 && byte <= 0x7E && byte != '=') || (blank && i + 1 < line.size());
        const std::string piece = literal ? std::string(1, line[i]) : escaped(byte);
        // The break comes before the whole piece, so a three-character escape is never split
        // across a soft break.
        if (outputLine.size() + piece.size() >= lineLimit) {
            out += outputLine;
            out += "=\n";
            outputLine.clear();
        }
        outputLine += piece;
    }
    out += outputLine;
}

} // namespace

std::string encode(std::string_view text) {
    const std::string unified = crLfToLf(text);
    std::string out;
    out.reserve(unified.size() + unified.size() / 8 + 2);
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < unified.size(); ++i) {
        // A CR LF left over here (from CR CR LF) is one character, not a line break.
        if (unified[i] != '\n' || (i > 0 && unified[i - 1] == '\r'))
            continue;
        encodeLine(std::string_view(unified).substr(lineStart, i - lineStart), out);
        out += '\n';
        lineStart = i + 1;
    }
    encodeLine(std::string_view(unified).substr(lineStart), out);
    // The last line also ends with a soft break, so the body ends in LF without the decoded text
    // gaining a line end; empty text encodes to "=" LF alone.
    out += "=\n";
    return out;
}

Bytes decode(std::string_view text) {
    Bytes out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '=') {
            out.push_back(text[i++]);
            continue;
        }
        const std::string_view rest = text.substr(i + 1);
        // A lone "=" at the very end of the text is dropped, not copied.
        if (rest.empty()) {
            ++i;
            continue;
        }
        if (rest.front() == '\n') {
            i += 2;
            continue;
        }
        if (rest.substr(0, 2) == "\r\n") {
            i += 3;
            continue;
        }
        // Both characters must be hex digits; for example "=3D" gives 3 * 16 + 13 = 61, the byte
        // "=".
        if (rest.size() >= 2 && hexDigitValue(rest[0]) >= 0 && hexDigitValue(rest[1]) >= 0) {
            out.push_back(static_cast<char>(hexDigitValue(rest[0]) * 16 + hexDigitValue(rest[1])));
            i += 3;
            continue;
        }
        // Any other "=", such as in "=G1", is copied and decoding goes on with the next character.
        out.push_back('=');
        ++i;
    }
    return out;
}

} // namespace corvanelle::QuotedPrintable
