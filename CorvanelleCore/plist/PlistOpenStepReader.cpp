/*
 * Reads the old text (OpenStep) property-list form into a Plist by recursive descent.
 * readOpenStepPlist drops a byte-order mark, requires valid UTF-8 and hands the text to a Reader
 * whose only moving state is at_: each reading method starts there, consumes its part and leaves
 * at_ after it. Braces, parentheses and angle brackets give dictionaries, arrays and data; every
 * other value, quoted or bare, becomes a string, so this form yields no numbers, booleans or
 * dates. Every error carries the line and column of at_.
 */
#include "CorvanelleCore/plist/detail/PlistOpenStepReader.h"

#include "CorvanelleCore/plist/PlistError.h"
#include "CorvanelleCore/plist/detail/Utf16Text.h"
#include "CorvanelleCore/util/HexDigits.h"
#include "CorvanelleCore/util/TextEncoding.h"

#include <cstdint>
#include <string>
#include <unordered_set>

namespace corvanelle {

namespace {

// A bare string is one run of these characters; any other character ends it.
bool isUnquotedCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '/' || c == ':' || c == '.' || c == '-';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

class Reader {
public:
    Reader(std::string_view text, int maxDepth) : text_(text), maxDepth_(maxDepth) {}

    Plist document() {
        Plist root = value(0);
        skipSpace();
        if (at_ < text_.size())
            fail("junk after the value");
        return root;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        std::size_t line = 1, lineStart = 0;
        for (std::size_t i = 0; i < at_ && i < text_.size(); ++i)
            if (text_[i] == '\n')
                ++line, lineStart = i + 1;
        throw PlistError("line " + std::to_string(line) + ", column " + std::to_string(at_ - lineStart + 1) +
                         ": " + what);
    }

    bool atEnd() const { return at_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[at_]; }

    void skipSpace() {
        while (!atEnd()) {
            if (isSpace(peek())) {
                ++at_;
            } else if (text_.compare(at_, 2, "//") == 0) {
                const std::size_t end = text_.find('\n', at_);
                at_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (text_.compare(at_, 2, "/*") == 0) {
                const std::size_t end = text_.find("*/", at_ + 2);
                if (end == std::string_view::npos)
                    fail("comment is not closed");
                at_ = end + 2;
            } else {
                return;
            }
        }
    }

    void expect(char c, const char* where) {
        skipSpace();
        if (peek() != c)
            fail(std::string("expected '") + c + "' " + where);
        ++at_;
    }

    // The root is read at depth 0 and each container passes depth + 1 to its members, so with
    // maxDepth 128 the 128th nested container opens and a 129th fails.
    Plist value(int depth) {
        skipSpace();
        if (atEnd())
            fail("a value is missing");
        const char c = peek();
        if (c == '{' || c == '(') {
            if (depth >= maxDepth_)
                fail("dictionaries and arrays nest deeper than " + std::to_string(maxDepth_) + " levels");
            return c == '{' ? dictionary(depth + 1) : array(depth + 1);
        }
        if (c == '<')
            return data();
        // Every other start is read as a string; string() reports a character that cannot begin
        // one.
        return Plist::fromString(string());
    }

    Plist dictionary(int depth) {
        ++at_; // '{'
        Plist dict = Plist::emptyDict();
        // Keys already seen here; a repeated key is refused rather than replacing the earlier
        // value.
        std::unordered_set<std::string> keys;
        for (;;) {
            skipSpace();
            if (peek() == '}') {
                ++at_;
                return dict;
            }
            const std::size_t keyAt = at_;
            std::string key = string();
            if (!keys.insert(key).second) {
                // Rewinding makes the error point at the repeated key rather than at what follows
                // it.
                at_ = keyAt;
                fail("duplicate key \"" + key + "\" in a dictionary");
            }
            expect('=', "after a dictionary key");
            Plist member = value(depth);
            expect(';', "after a dictionary value");
            dict.set(key, std::move(member));
        }
    }

    Plist array(int depth) {
        ++at_; // '('
        Plist list = Plist::emptyArray();
        for (;;) {
            skipSpace();
            if (peek() == ')') {
                ++at_;
                return list;
            }
            // A comma before ')' is accepted, so "(a, b,)" holds two elements.
            list.append(value(depth));
            skipSpace();
            if (peek() == ',')
                ++at_;
            else if (peek() != ')')
                fail("expected ',' or ')' in an array");
        }
    }

    Plist data() {
        ++at_; // '<'
        Bytes bytes;
        // high is the first digit of a pending byte, -1 when none; space may fall between the two
        // digits, so "<0 f>" gives the byte 0x0F and "<>" gives empty data.
        int high = -1;
        for (;;) {
            if (atEnd())
                fail("data is not closed with '>'");
            const char c = text_[at_];
            if (c == '>')
                break;
            if (isSpace(c)) {
                ++at_;
                continue;
            }
            const int digit = hexDigitValue(c);
            if (digit < 0)
                fail("data holds a character that is no hexadecimal digit");
            if (high < 0) {
                high = digit;
            } else {
                bytes += static_cast<char>(high * 16 + digit);
                high = -1;
            }
            ++at_;
        }
        if (high >= 0)
            fail("data holds an odd number of hexadecimal digits");
        ++at_; // '>'
        return Plist::fromData(bytes);
    }

    std::string string() {
        const char c = peek();
        if (c == '"' || c == '\'')
            return quoted(c);
        const std::size_t start = at_;
        while (!atEnd() && isUnquotedCharacter(peek()))
            ++at_;
        // At the end of the text the value is reported missing; otherwise the character that
        // cannot begin a value is named.
        if (at_ == start)
            fail(atEnd() ? std::string("a value is missing")
                         : "unexpected character '" + std::string(1, c) + "'");
        return std::string(text_.substr(start, at_ - start));
    }

    std::string quoted(char quote) {
        ++at_;
        std::string out;
        for (;;) {
            if (atEnd())
                fail("string is not closed");
            // Unescaped characters, newlines included, are copied byte for byte, since the text is
            // already known to be UTF-8.
            const char c = text_[at_++];
            if (c == quote)
                return out;
            if (c == '\0')
                fail("a string cannot hold a NUL character");
            if (c != '\\') {
                out += c;
                continue;
            }
            escape(out);
        }
    }

    void escape(std::string& out) {
        if (atEnd())
            fail("string is not closed");
        const char c = text_[at_++];
        switch (c) {
        case '\\':
        case '"':
        case '\'':
            out += c;
            return;
        case 'a':
            out += '\a';
            return;
        case 'b':
            out += '\b';
            return;
        case 'f':
            out += '\f';
            return;
        case 'n':
            out += '\n';
            return;
        case 'r':
            out += '\r';
            return;
        case 't':
            out += '\t';
            return;
        case 'v':
            out += '\v';
            return;
        case 'U':
            return unicodeEscape(out);
        default:
            break;
        }
        if (c >= '0' && c <= '7')
            return octalEscape(out, c);
        // Stepping back makes the column point at the letter after the backslash.
        --at_;
        fail("unknown escape \\" + std::string(1, c));
    }

    // Up to three octal digits; above 0177 they name a character of an old 8-bit encoding,
    // which is not read here.
    void octalEscape(std::string& out, char first) {
        // At most three digits are taken: "\101" gives 'A', and "\1012" gives 'A' followed by '2'.
        unsigned value = static_cast<unsigned>(first - '0');
        for (int i = 0; i < 2 && !atEnd() && peek() >= '0' && peek() <= '7'; ++i)
            value = value * 8 + static_cast<unsigned>(text_[at_++] - '0');
        if (value == 0)
            fail("a string cannot hold a NUL character");
        if (value > 0177)
            fail("octal escape above \\177 names a character of an unknown encoding");
        out += static_cast<char>(value);
    }

    // Exactly four digits are needed; fewer, or the end of the text, fails.
    std::uint32_t fourHexDigits() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = atEnd() ? -1 : hexDigitValue(text_[at_]);
            if (digit < 0)
                fail("\\U needs four hexadecimal digits");
            value = value * 16 + static_cast<std::uint32_t>(digit);
            ++at_;
        }
        return value;
    }

    // A unit that is no surrogate is written as UTF-8; a high surrogate must be followed by \U and
    // a low one, and the pair combines: \UD83D\UDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // U+1F600.
    void unicodeEscape(std::string& out) {
        const std::uint32_t unit = fourHexDigits();
        if (unit == 0)
            fail("a string cannot hold a NUL character");
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            fail("\\U escape holds a lone surrogate");
        if (unit < 0xD800 || unit > 0xDBFF)
            return appendUtf8(out, unit);
        if (text_.compare(at_, 2, "\\U") != 0)
            fail("\\U escape holds a lone surrogate");
        at_ += 2;
        const std::uint32_t low = fourHexDigits();
        if (low < 0xDC00 || low > 0xDFFF)
            fail("\\U escape holds a lone surrogate");
        appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    }

    std::string_view text_;
    int maxDepth_;
    // Byte offset of the next unread character in text_.
    std::size_t at_ = 0;
};

} // namespace

Plist readOpenStepPlist(std::string_view bytes, int maxDepth) {
    // The byte-order mark is dropped before the UTF-8 check, so first-line columns count from
    // after it.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    if (!isValidUtf8(bytes))
        throw PlistError("old-style text (OpenStep) property list is not UTF-8");
    return Reader(bytes, maxDepth).document();
}

} // namespace corvanelle
