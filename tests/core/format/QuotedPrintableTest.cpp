/*
 * Tests QuotedPrintable::encode and decode. In every case shown the encoder escapes '=', non-ASCII
 * bytes, lone CR and white space before a line end. It writes CR LF and LF as LF and breaks lines
 * at 76 characters without splitting an escape, and it ends with the soft break "=\n". The decoder
 * accepts hex digits in either case, drops soft breaks, keeps hard line breaks and passes
 * malformed escapes through unchanged.
 */
#include "CorvanelleCore/format/QuotedPrintable.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

TEST(QuotedPrintable, EncodeTable) {
    struct Case {
        std::string input;
        std::string encoded;
    };
    const Case cases[] = {
        {"a=b", "a=3Db=\n"},
        {"x ", "x=20=\n"},
        {"x y", "x y=\n"},
        {"\xC3\xA9", "=C3=A9=\n"},
        {"a\t\nb", "a=09\nb=\n"},
        {std::string(80, 'a'), std::string(75, 'a') + "=\n" + std::string(5, 'a') + "=\n"},
        {std::string(74, 'a') + "=", std::string(74, 'a') + "=\n=3D=\n"},
        {"a\r\nb", "a\nb=\n"},
        {"a\nb", "a\nb=\n"},
        {"a\rb", "a=0Db=\n"},
        {"a\r\r\nb", "a=0D=0Ab=\n"},
        {"", "=\n"},
        {"abc\n", "abc\n=\n"},
        // An escape is never split: 73 letters leave room for "=" only, not for "=C3".
        {std::string(73, 'a') + "\xC3\xA9", std::string(73, 'a') + "=\n=C3=A9=\n"},
        {std::string(72, 'a') + "\xC3\xA9", std::string(72, 'a') + "=C3=\n=A9=\n"},
        {"\n\n", "\n\n=\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuotedPrintable::encode(c.input), c.encoded) << "input: " << c.input;
}

TEST(QuotedPrintable, DecodeTable) {
    struct Case {
        std::string input;
        std::string decoded;
    };
    const Case cases[] = {
        {"a=3Db=\n", "a=b"},    {"=4a", "J"},         {"=4A", "J"},   {"=ZZ", "=ZZ"},
        {"abc=", "abc"},        {"a=\r\nb", "ab"},    {"=4", "=4"},   {"=\rx", "=\rx"},
        {"=C3=A9", "\xC3\xA9"}, {"a\r\nb", "a\r\nb"}, {"==3D", "=="}, {"=FF", "\xFF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuotedPrintable::decode(c.input), c.decoded) << "input: " << c.input;
}

TEST(QuotedPrintable, DecodeUndoesEncodeAndNoLineIsLongerThan76) {
    const std::string texts[] = {
        std::string(300, 'x'),
        "<p style=\"a\">tr\xC3\xA4ilin g \t\n\n==== " + std::string(90, '=') + "</p>\n",
        "\t\t \n \x01\x7F\xFF",
    };
    for (const auto& text : texts) {
        const std::string encoded = QuotedPrintable::encode(text);
        EXPECT_EQ(QuotedPrintable::decode(encoded), text);
        std::size_t start = 0;
        // end - start is a line's length without its LF, so the bound includes a trailing
        // soft-break '='.
        for (std::size_t end; (end = encoded.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_LE(end - start, 76u) << encoded;
    }
}

} // namespace
} // namespace corvanelle
