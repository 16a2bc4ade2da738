/*
 * Tests that MailSignatureFile builds a signature file from HTML, a unique id, a build string and
 * a marker, encodes it to bytes and parses bytes back. make trims the HTML and wraps it in a body
 * element when it has none. It also puts the marker before each closing body tag that does not
 * already follow it, and in every case below it yields the same four headers. parse splits headers
 * from body at the first empty line, decodes a quoted-printable body and repairs invalid UTF-8.
 * The round-trip tests require that parse(encoded()) gives back an equal file.
 */
#include "CorvanelleCore/format/MailSignatureFile.h"

#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/SpikeError.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

// The id becomes the angle-bracketed Message-Id, and the build string goes inside the Mime-Version
// value, as the first test pins.
const std::string uuid = "5F3C2A9E-0B1D-4E7A-9C42-8D1F6A3B2E90";
const std::string build = "3901.200.71.1.16";
// The body tag that make puts in front of HTML with no body element; its size is pinned at 98
// bytes so any change to it shows.
const std::string opening =
    R"(<body style="overflow-wrap: break-word; -webkit-nbsp-mode: space; line-break: after-white-space;">)";
const std::string& product = MailSignatureFile::productMarker;
const std::string& spike = MailSignatureFile::marker;

// Fixes id and build so that each case varies only the HTML and the marker, which defaults to the
// product marker.
MailSignatureFile made(const std::string& html, const std::string& marker = product) {
    return MailSignatureFile::make(html, uuid, build, marker);
}

TEST(MailSignatureFile, MarkersAndMimeVersion) {
    EXPECT_EQ(product, "<!-- corvanelle -->");
    EXPECT_EQ(spike, "<!-- corvanelle-spike -->");
    EXPECT_EQ(opening.size(), 98u);
    // The build string is wrapped in backslash-escaped parentheses inside the header value.
    EXPECT_EQ(MailSignatureFile::mimeVersion(build), "1.0 (Mac OS X Mail 16.0 \\(3901.200.71.1.16\\))");
}

TEST(MailSignatureFile, MakeWrapsAndMarksTable) {
    struct Case {
        const char* what;
        std::string html;
        std::string marker;
        std::string expected;
    };
    // UTF-8 for U+00A0 and U+0085; the trimming case shows make strips these at both ends along
    // with ASCII white space.
    const std::string nbsp = "\xC2\xA0", nel = "\xC2\x85";
    // Rules read off the table: an uppercase or mixed-case body tag counts, and the marker goes
    // before every closing tag. A marker already before the closing tag is left alone, but a
    // different marker does not count. An opening tag with no closing tag gets neither wrapper nor
    // marker, and CR before LF is dropped while a lone CR stays.
    const Case cases[] = {
        {"empty", "", product, opening + product + "</body>"},
        {"no body element", "<p>Hi</p>", product, opening + "<p>Hi</p>" + product + "</body>"},
        {"capital tags", "<BODY class=\"x\">Hi</BODY>", product,
         "<BODY class=\"x\">Hi" + product + "</body>"},
        {"mixed case closing tag", "<body>a</Body>", spike, "<body>a" + spike + "</body>"},
        {"two closing tags", "<body>a</body>b</body>", product,
         "<body>a" + product + "</body>b" + product + "</body>"},
        {"marker already there", "\n <body>a" + product + "</BODY> \n", product,
         "<body>a" + product + "</BODY>"},
        {"other marker is no marker", "<body>a" + product + "</body>", spike,
         "<body>a" + product + spike + "</body>"},
        {"marker but no body", "x" + product, product, opening + "x" + product + "</body>"},
        {"opening tag without closing tag", "<body>open", product, "<body>open"},
        {"blank lines and spaces trimmed", "\r\n\t  <p>x</p> " + nbsp + nel + "\n\n", product,
         opening + "<p>x</p>" + product + "</body>"},
        {"CR LF as the file reads back", "<body>a\r\nb\rc\r\r\nd</body>", product,
         "<body>a\nb\rc\nd" + product + "</body>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MailSignatureFile file = made(c.html, c.marker);
        EXPECT_EQ(file.html, c.expected);
        // The same headers are expected for every case: the Content-Type value is folded onto a
        // second line starting with a tab.
        const std::vector<MailSignatureFile::Header> headers{
            {"Content-Transfer-Encoding", "quoted-printable"},
            {"Content-Type", "text/html;\n\tcharset=utf-8"},
            {"Message-Id", "<" + uuid + ">"},
            {"Mime-Version", "1.0 (Mac OS X Mail 16.0 \\(3901.200.71.1.16\\))"},
        };
        EXPECT_EQ(file.headers, headers);
    }
}

// Golden-byte check: encoding must match the stored file exactly, and parsing that file must give
// an equal object, tying encoder, parser and fixture together. The input has an '=' and a space
// before a tag, which quoted-printable has to handle.
TEST(MailSignatureFile, EncodedBytesMatchTheFixture) {
    const Bytes fixture = FileOps::readFile(std::string(CORVANELLE_FIXTURES_DIR) +
                                            "/signature/made-3901.200.71.1.16.mailsignature");
    const MailSignatureFile file = made("  \r\n<div>Gr\xC3\xBC\xC3\x9F"
                                        "e, Anna = CEO</div>\r\n<p>line two </p>\n\n");
    EXPECT_EQ(file.encoded(), fixture);
    EXPECT_EQ(MailSignatureFile::parse(fixture), file);
}

TEST(MailSignatureFile, ParseGivesBackWhatWasMade) {
    // Each input stresses the round trip: a 200-letter run forces soft line breaks, and " = \t"
    // mixes an equals sign with trailing white space. The others cover CR runs, a four-byte UTF-8
    // character and the spike marker inside a paragraph.
    const std::string htmls[] = {
        "",
        "<BODY class=\"x\">Hi</BODY>",
        "<body>a</body>b</body>",
        "<p>" + std::string(200, 'w') + " = \t</p>\r\n\r\n<p>\xE2\x82\xAC " + spike + "</p>",
        "<body>a\r\nb\rc\r\r\nd\r\r\r\ne</body>",
        "<body>\xF0\x9F\x98\x80\ttrailing \n</body>",
    };
    for (const auto& html : htmls) {
        SCOPED_TRACE(html);
        const MailSignatureFile file = made(html);
        EXPECT_EQ(MailSignatureFile::parse(file.encoded()), file);
    }
}

TEST(MailSignatureFile, ParseHeadersTable) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<MailSignatureFile::Header> headers;
        std::string html;
    };
    // What the table shows about parse: header names are kept verbatim, spaces and case included,
    // and values are trimmed of spaces, tabs and no-break spaces. Folded lines keep their white
    // space, and lines without a colon are skipped. A leading empty line makes the rest body, and
    // non-UTF-8 bytes are read as ISO 8859-1. The body is decoded only when the encoding header
    // says quoted-printable in any case.
    const Case cases[] = {
        {"CR LF line ends", "A: 1\r\nB:\t2 \r\n\r\nbody\r\nline", {{"A", "1"}, {"B", "2"}}, "body\nline"},
        {"folded value keeps its white space",
         "Content-Type: text/html;\n\tcharset=utf-8\n  more\n\nx",
         {{"Content-Type", "text/html;\n\tcharset=utf-8\n  more"}},
         "x"},
        {"space line before the first header is a header line", " X : y\n\nb", {{" X ", "y"}}, "b"},
        {"line without colon skipped, empty value", "junk\nA:\nB: a:b\n\nb", {{"A", ""}, {"B", "a:b"}}, "b"},
        {"value trimmed of tabs and no-break spaces", "A:\t\xC2\xA0v w\xC2\xA0 \n\nb", {{"A", "v w"}}, "b"},
        {"starts with an empty line", "\n\nA: 1\n\nrest", {}, "A: 1\n\nrest"},
        {"same name twice kept in order", "A: 1\na: 2\n\nb", {{"A", "1"}, {"a", "2"}}, "b"},
        {"ISO 8859-1 bytes",
         "A: caf\xE9\n\nGr\xFC\xDF"
         "e",
         {{"A", "caf\xC3\xA9"}},
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"quoted-printable in any case",
         "content-transfer-encoding: Quoted-Printable\n\na=3Db=\n",
         {{"content-transfer-encoding", "Quoted-Printable"}},
         "a=b"},
        {"7bit body unchanged",
         "Content-Transfer-Encoding: 7bit\n\na=3Db=\n",
         {{"Content-Transfer-Encoding", "7bit"}},
         "a=3Db=\n"},
        {"no encoding header: body unchanged", "A: 1\n\na=3Db", {{"A", "1"}}, "a=3Db"},
        {"invalid UTF-8 after decoding is repaired",
         "Content-Transfer-Encoding: quoted-printable\n\nx=FFy",
         {{"Content-Transfer-Encoding", "quoted-printable"}},
         "x\xEF\xBF\xBDy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MailSignatureFile file = MailSignatureFile::parse(c.bytes);
        EXPECT_EQ(file.headers, c.headers);
        EXPECT_EQ(file.html, c.html);
    }
}

TEST(MailSignatureFile, CrLfAndLfFilesParseAlike) {
    const Bytes lf = made("<p>a</p>\n<p>b</p>").encoded();
    Bytes crlf;
    // Every LF becomes CR LF, so the two inputs differ only in line ends.
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(MailSignatureFile::parse(crlf), MailSignatureFile::parse(lf));
}

TEST(MailSignatureFile, ParseWithoutSeparatorFails) {
    // None of these has an empty line: a CR with no LF ends nothing, and a line holding CR CR
    // before its LF is not blank.
    const Bytes inputs[] = {"", "A: 1\nB: 2\n", "A: 1\r\n\r", "A: 1\n\r\r\n"};
    for (const auto& bytes : inputs) {
        try {
            MailSignatureFile::parse(bytes);
            ADD_FAILURE() << "parsed: " << bytes;
        } catch (const SpikeError& error) {
            EXPECT_EQ(error, SpikeError::io("signature file has no header/body separator"));
        }
    }
}

TEST(MailSignatureFile, HeaderLookupIgnoresCaseAndTakesTheFirst) {
    // Lookup matches whole names ignoring case, returns the first match, and a prefix of a name is
    // no match.
    const MailSignatureFile file = MailSignatureFile::parse("Content-Type: one\nCONTENT-TYPE: two\n\n");
    EXPECT_EQ(file.header("content-type"), "one");
    EXPECT_EQ(file.header("Content-Typ"), std::nullopt);
    EXPECT_EQ(made("").header("MESSAGE-ID"), "<" + uuid + ">");
}

TEST(MailSignatureFile, EncodedWithoutQuotedPrintableWritesHtmlAsItIs) {
    // Built directly with no Content-Transfer-Encoding header: encoded writes the HTML raw, CR LF
    // included, and parse then turns that CR LF into LF.
    MailSignatureFile file{{{"X", "y"}}, "a=b\r\n"};
    EXPECT_EQ(file.encoded(), "X: y\n\na=b\r\n");
    EXPECT_EQ(MailSignatureFile::parse(file.encoded()).html, "a=b\n");
}

} // namespace
} // namespace corvanelle
