/*
 * Exercises the property-list reader and writer: XML, binary and old-style text input go through
 * Plist::parse, values are built and edited through the Plist factories, and serialize writes XML
 * or binary. The helpers in the anonymous namespaces assemble binary lists byte by byte, so the
 * reader can be fed graphs a writer would not produce: deep nesting, cycles, exponential sharing,
 * missing references and strings holding a NUL. Most tests round-trip a value through both formats
 * and compare with the deep equality operator. That operator ignores dict order, treats NaN as
 * equal to NaN and zero as equal to negative zero, which limits what each round trip proves.
 * Errors are matched by substring of the PlistError text through parseError, so rewording a
 * message breaks the matching case.
 */
#include "CorvanelleCore/plist/Plist.h"

#include "CorvanelleCore/plist/PlistDate.h"
#include "CorvanelleCore/plist/PlistError.h"
#include "tests/support/common/GermanNumericLocale.h"
#include "tests/support/store/PlistFixtures.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>

using namespace corvanelle;
using corvanelle::testing::readPlistFixture;
using corvanelle::testing::xmlPlistDocument;

namespace {

// A binary property list from encoded objects (object 0 is the top), references 4 bytes wide.
Bytes binaryPlist(const std::vector<Bytes>& objects) {
    // The eight-byte magic and version come first, so the first object starts at offset 8 and each
    // later offset is the running size.
    Bytes bytes = "bplist00";
    std::vector<std::uint32_t> offsets;
    for (const Bytes& object : objects) {
        // Offsets are recorded before appending, so offsets[i] is where object i begins; they are
        // kept as 32-bit values to match the 4-byte table entries.
        offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
        bytes += object;
    }
    // Writes the low `width` bytes of value, most significant first; for example value 0x0102 with
    // width 4 gives 00 00 01 02.
    auto bigEndian = [](std::uint64_t value, int width) {
        Bytes out;
        for (int i = width - 1; i >= 0; --i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
        return out;
    };
    // The offset table follows the last object, and the trailer points back to this position.
    const std::size_t tableAt = bytes.size();
    for (const std::uint32_t offset : offsets)
        bytes += bigEndian(offset, 4);
    // The 32-byte trailer: six padding bytes, offset width 4, reference width 4, then the object
    // count, the top object index 0 and the table position, each eight bytes big-endian.
    bytes += Bytes(6, '\0') + '\x04' + '\x04' + bigEndian(objects.size(), 8) + bigEndian(0, 8) +
             bigEndian(tableAt, 8);
    return bytes;
}

// Encodes an array whose element references are object indices, each written as 4 bytes big-endian
// to match the reference width that binaryPlist declares.
Bytes arrayObject(const std::vector<std::uint32_t>& refs) {
    Bytes object;
    // Up to 14 elements, the count fits in the marker's low four bits; for example two references
    // give marker 0xA2.
    if (refs.size() < 15) {
        object += static_cast<char>(0xA0 | refs.size());
    } else {
        // At 15 or more elements, the marker's count bits are all set and the real count follows
        // as a four-byte big-endian integer.
        object += "\xAF\x12";
        for (int i = 3; i >= 0; --i)
            object += static_cast<char>((refs.size() >> (8 * i)) & 0xFF);
    }
    for (const std::uint32_t ref : refs)
        for (int i = 3; i >= 0; --i)
            object += static_cast<char>((ref >> (8 * i)) & 0xFF);
    return object;
}

// Arrays nested `levels` deep: object i holds object i + 1, the last one is empty.
Bytes nestedBinaryArrays(std::uint32_t levels) {
    // With levels 0 or 1 the loop does not run, and the list is a single empty array; otherwise
    // there are exactly `levels` objects, so 3 gives [[[]]].
    std::vector<Bytes> objects;
    for (std::uint32_t i = 0; i + 1 < levels; ++i)
        objects.push_back(arrayObject({i + 1}));
    objects.push_back(arrayObject({}));
    return binaryPlist(objects);
}

// Wraps `levels` nested empty arrays in a plist document; 0 gives a plist that holds no value.
std::string nestedXmlArrays(int levels) {
    std::string body;
    for (int i = 0; i < levels; ++i)
        body += "<array>";
    for (int i = 0; i < levels; ++i)
        body += "</array>";
    return xmlPlistDocument(body + "\n");
}

// Returns the PlistError text, or "(parsed)" when parsing succeeds, so a substring check fails on
// input that was wrongly accepted; other exception types pass through to the test.
std::string parseError(const Bytes& bytes) {
    try {
        Plist::parse(bytes);
    } catch (const PlistError& error) {
        return error.what();
    }
    return "(parsed)";
}

// One key per value type, so a single document covers every kind; the string mixes numeric and
// named character references with a character outside the Basic Multilingual Plane, and the base64
// is split across indented lines.
const std::string everyType = xmlPlistDocument(R"(<dict>
	<key>array</key>
	<array>
		<string>one</string>
		<integer>2</integer>
	</array>
	<key>data</key>
	<data>
	AAH+/w==
	</data>
	<key>date</key>
	<date>2024-02-29T12:34:56Z</date>
	<key>empty</key>
	<dict/>
	<key>false</key>
	<false/>
	<key>integer</key>
	<integer>-42</integer>
	<key>real</key>
	<real>0.1</real>
	<key>string</key>
	<string>Gr&#xFC;&#xDF;e &amp; &lt;Co&gt; 😀</string>
	<key>true</key>
	<true/>
</dict>
)");

} // namespace

TEST(Plist, ReadsEveryXmlValueType) {
    const auto [root, format] = Plist::parse(everyType);
    EXPECT_EQ(format, PlistFormat::xml);
    ASSERT_EQ(root.type(), PlistType::dict);
    // everyType has nine keys; changing the document means updating this count.
    EXPECT_EQ(root.size(), 9u);
    EXPECT_EQ(root.find("array")->at(0).string(), "one");
    EXPECT_EQ(root.find("array")->at(1).integer(), PlistInteger(2));
    // The indented base64 decodes to these four bytes, so whitespace inside <data> must be
    // skipped.
    EXPECT_EQ(root.find("data")->data(), Bytes("\x00\x01\xFE\xFF", 4));
    // Dates are seconds from 2001-01-01T00:00:00Z: 8400 days to 2024-01-01, plus 59 days to Feb
    // 29, gives 730857600; adding 45296 for 12:34:56 gives this value.
    EXPECT_EQ(root.find("date")->date(), 730902896.0);
    EXPECT_EQ(root.find("empty")->size(), 0u);
    EXPECT_EQ(root.find("false")->boolean(), false);
    EXPECT_EQ(root.find("integer")->integer(), PlistInteger(-42));
    EXPECT_EQ(root.find("real")->real(), 0.1);
    // The references decode to UTF-8 bytes; the literal is split so that the hex escape does not
    // absorb the following "e".
    EXPECT_EQ(root.find("string")->string(), "Gr\xC3\xBC\xC3\x9F"
                                             "e & <Co> \xF0\x9F\x98\x80");
    EXPECT_EQ(root.find("true")->boolean(), true);
    EXPECT_FALSE(root.find("missing"));
    // A typed accessor on the wrong type yields an empty optional and does not throw.
    EXPECT_FALSE(root.find("true")->string()); // wrong type: none
}

TEST(Plist, RoundTripsThroughBothFormats) {
    const Plist original = Plist::parse(everyType).root;
    for (const PlistFormat format : {PlistFormat::xml, PlistFormat::binary}) {
        // Each format must be detected back as itself and give a deeply equal tree.
        const Bytes bytes = original.serialize(format);
        const auto [again, detected] = Plist::parse(bytes);
        EXPECT_EQ(detected, format);
        EXPECT_EQ(again, original) << plistFormatName(format);
    }
}

TEST(Plist, KeepsSignedAndUnsignedIntegersApart) {
    struct Case {
        std::string text;
        PlistInteger value;
        std::string decimal;
    };
    // Values above the int64 maximum must be built with fromUnsigned; the last two cases cover
    // 2^63 and 2^64 - 1.
    const Case cases[] = {
        {"0", PlistInteger(0), "0"},
        {"+5", PlistInteger(5), "5"},
        {"-1", PlistInteger(-1), "-1"},
        {"9223372036854775807", PlistInteger(std::numeric_limits<std::int64_t>::max()),
         "9223372036854775807"},
        {"-9223372036854775808", PlistInteger(std::numeric_limits<std::int64_t>::min()),
         "-9223372036854775808"},
        {"9223372036854775808", PlistInteger::fromUnsigned(9223372036854775808u), "9223372036854775808"},
        {"18446744073709551615", PlistInteger::fromUnsigned(std::numeric_limits<std::uint64_t>::max()),
         "18446744073709551615"},
    };
    for (const auto& c : cases) {
        // A leading plus sign is accepted when reading, but decimal() writes the number without
        // it, as the "+5" case expects "5".
        const Plist parsed = Plist::parse(xmlPlistDocument("<integer>" + c.text + "</integer>\n")).root;
        EXPECT_EQ(parsed.integer(), c.value) << c.text;
        for (const PlistFormat format : {PlistFormat::xml, PlistFormat::binary}) {
            const Plist again = Plist::parse(parsed.serialize(format)).root;
            ASSERT_TRUE(again.integer()) << c.text;
            EXPECT_EQ(again.integer()->decimal(), c.decimal) << c.text << " " << plistFormatName(format);
        }
        // A parsed integer must equal one built directly, so parsing keeps the same signedness the
        // factory would choose.
        EXPECT_EQ(Plist::fromInteger(c.value), parsed) << c.text;
    }
    // -1 and 2^64 - 1 share a 64-bit pattern, so equality must also compare signedness.
    EXPECT_NE(Plist::fromInteger(PlistInteger(-1)),
              Plist::fromInteger(PlistInteger::fromUnsigned(std::numeric_limits<std::uint64_t>::max())));
}

TEST(Plist, KeepsDatesBeyondThirtyTwoBitSeconds) {
    // 2100 lies past the signed 32-bit seconds range and 1900 lies before it; 2001 is the zero
    // point.
    for (const std::string text : {"2100-01-01T00:00:00Z", "1900-01-01T00:00:00Z", "2001-01-01T00:00:00Z"}) {
        const Plist parsed = Plist::parse(xmlPlistDocument("<date>" + text + "</date>\n")).root;
        EXPECT_EQ(Plist::parse(parsed.serialize(PlistFormat::binary)).root, parsed) << text;
        // The XML output must repeat the exact input text, so the date conversion neither rounds
        // nor clamps.
        EXPECT_NE(parsed.serialize(PlistFormat::xml).find("<date>" + text + "</date>"), Bytes::npos) << text;
    }
    // 99 years with 24 leap days make 36159 days; times 86400 gives 3124137600.
    EXPECT_EQ(Plist::parse(xmlPlistDocument("<date>2100-01-01T00:00:00Z</date>")).root.date(), 3124137600.0);
    // Beyond the system clock's range too: plist dates are not clamped.
    EXPECT_EQ(Plist::parse(xmlPlistDocument("<date>9999-12-31T23:59:59Z</date>")).root.date(),
              252423993599.0);
}

TEST(Plist, WritesTheStandardXmlLayout) {
    // The tree is built through the editing API rather than parsed, so the expected text pins tab
    // indentation, the self-closing form of an empty array and the escaping of "&".
    Plist root = Plist::emptyDict();
    Plist list = Plist::emptyArray();
    list.append(Plist::fromBool(true));
    list.append(Plist::fromReal(2.5));
    root.set("List", std::move(list));
    root.set("Name", Plist::fromString("a & b"));
    root.set("None", Plist::emptyArray());
    EXPECT_EQ(root.serialize(PlistFormat::xml), xmlPlistDocument("<dict>\n"
                                                                 "\t<key>List</key>\n"
                                                                 "\t<array>\n"
                                                                 "\t\t<true/>\n"
                                                                 "\t\t<real>2.5</real>\n"
                                                                 "\t</array>\n"
                                                                 "\t<key>Name</key>\n"
                                                                 "\t<string>a &amp; b</string>\n"
                                                                 "\t<key>None</key>\n"
                                                                 "\t<array/>\n"
                                                                 "</dict>\n"));
}

TEST(Plist, RefusesToWriteTextItCannotCarry) {
    // Binary refuses invalid UTF-8 but carries a control character, which the next line proves by
    // a round trip.
    EXPECT_THROW(Plist::fromString("bad \xFF utf-8").serialize(PlistFormat::binary), PlistError);
    EXPECT_EQ(Plist::parse(Plist::fromString("bell\x07").serialize(PlistFormat::binary)).root.string(),
              "bell\x07");
    // XML refuses all four texts: a carriage return, a control character, invalid UTF-8 and the
    // noncharacter text, while binary refused only invalid UTF-8.
    for (const std::string& text :
         {std::string("carriage\rreturn"), std::string("bell\x07"), std::string("bad \xFF utf-8"),
          std::string("non\xEF\xBF\xBF"
                      "character")}) {
        const Plist value = Plist::fromString(text);
        EXPECT_THROW(value.serialize(PlistFormat::xml), PlistError) << text;
    }
}

TEST(Plist, NumbersIgnoreTheProcessLocale) {
    // The guard object sets a German numeric locale, and the test is skipped when none can be had.
    const corvanelle::testing::GermanNumericLocale german;
    if (!german.available())
        GTEST_SKIP() << "no de_DE.UTF-8 locale and no localedef to make one";
    char formatted[16];
    // Formatting through the C library proves the locale is active, because it writes a comma.
    std::snprintf(formatted, sizeof formatted, "%.1f", 2.5);
    ASSERT_STREQ(formatted, "2,5"); // the locale is really in effect

    const Plist parsed =
        Plist::parse(xmlPlistDocument("<array><real>2.5</real><real>-1e-3</real></array>")).root;
    EXPECT_EQ(parsed.at(0).real(), 2.5);
    EXPECT_EQ(parsed.at(1).real(), -0.001);
    const Bytes xml = parsed.serialize(PlistFormat::xml);
    EXPECT_NE(xml.find("<real>2.5</real>"), Bytes::npos) << xml;
    // A comma decimal is rejected even though the active locale would use one.
    EXPECT_EQ(parseError(xmlPlistDocument("<real>2,5</real>")).find("is not a valid real") !=
                  std::string::npos,
              true);
}

TEST(Plist, RejectsMalformedXml) {
    struct Case {
        std::string name;
        Bytes bytes;
        std::string message; // a part of the error text
    };
    // Each message is matched as a substring; the full text with its position is checked once
    // after the loop, and the depth cases pair maxDepth + 1 with 100000 levels.
    const Case cases[] = {
        {"garbage integer", xmlPlistDocument("<integer>12abc</integer>"),
         "<integer> \"12abc\" is not a valid integer"},
        {"empty integer", xmlPlistDocument("<integer></integer>"), "is not a valid integer"},
        {"integer overflow", xmlPlistDocument("<integer>18446744073709551616</integer>"),
         "not a valid integer"},
        {"negative overflow", xmlPlistDocument("<integer>-9223372036854775809</integer>"),
         "not a valid integer"},
        {"hex integer", xmlPlistDocument("<integer>0x10</integer>"), "not a valid integer"},
        {"garbage real", xmlPlistDocument("<real>2.5x</real>"), "is not a valid real"},
        {"bad date", xmlPlistDocument("<date>2023-02-29T00:00:00Z</date>"), "is not a valid date"},
        {"date without zone", xmlPlistDocument("<date>2023-02-28T00:00:00</date>"), "is not a valid date"},
        {"date with an offset", xmlPlistDocument("<date>2023-02-28T00:00:00+01:00</date>"),
         "is not a valid date"},
        {"bad base64", xmlPlistDocument("<data>AB*=</data>"), "is not a valid data"},
        {"key without value at end", xmlPlistDocument("<dict><key>a</key><true/><key>lost</key></dict>"),
         "key \"lost\" has no value"},
        {"key followed by key", xmlPlistDocument("<dict><key>lost</key><key>b</key><true/></dict>"),
         "key \"lost\" has no value"},
        {"value without key", xmlPlistDocument("<dict><true/></dict>"), "<true> in a <dict> without a <key>"},
        {"duplicate key", xmlPlistDocument("<dict><key>a</key><true/><key>a</key><false/></dict>"),
         "duplicate key \"a\""},
        {"key in array", xmlPlistDocument("<array><key>a</key></array>"), "<key> inside an <array>"},
        {"junk after root", xmlPlistDocument("<true/>") + "junk", "junk after document element"},
        {"second root", xmlPlistDocument("<true/>") + "<plist><true/></plist>",
         "junk after document element"},
        {"two values", xmlPlistDocument("<true/><false/>"), "<plist> holds more than one value"},
        {"no value", xmlPlistDocument(""), "<plist> holds no value"},
        {"text in dict", xmlPlistDocument("<dict>stray</dict>"), "unexpected text \"stray\""},
        {"text in true", xmlPlistDocument("<true>yes</true>"), "unexpected text \"yes\""},
        {"element in string", xmlPlistDocument("<string>a<true/></string>"), "<true> inside a value element"},
        {"unknown element", xmlPlistDocument("<number>1</number>"), "unknown element <number>"},
        {"root not plist", "<dict/>", "not <plist>"},
        {"not well formed", xmlPlistDocument("<dict>"), "line "},
        {"undefined entity", xmlPlistDocument("<string>&nbsp;</string>"), "undefined entity &nbsp;"},
        {"entity declaration",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"x\">]><plist><string>&e;</string></plist>",
         "entity declaration \"e\" is not allowed"},
        {"too deep", nestedXmlArrays(Plist::maxDepth + 1), "nest deeper than 128 levels"},
        {"far too deep", nestedXmlArrays(100000), "nest deeper than 128 levels"},
    };
    for (const auto& c : cases) {
        const std::string error = parseError(c.bytes);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
    // Every XML message is preceded by "line L, column C:"; the line number depends on the header
    // that xmlPlistDocument writes before the body.
    EXPECT_EQ(parseError(xmlPlistDocument("<integer>12abc</integer>")),
              "line 4, column 15: <integer> \"12abc\" is not a valid integer");
    // Exactly maxDepth levels must still parse, so the limit is inclusive.
    EXPECT_NO_THROW(Plist::parse(nestedXmlArrays(Plist::maxDepth)));
}

TEST(Plist, RejectsWhatIsNeitherXmlNorBinary) {
    // A valid binary list; the cases below replace its version bytes or cut off its tail.
    const Bytes binary = Plist::emptyArray().serialize(PlistFormat::binary);
    struct Case {
        std::string name;
        Bytes bytes;
        std::string message;
    };
    const Case cases[] = {
        {"empty", "", "empty input"},
        {"other text", "hello", "neither an XML, a binary nor an old-style text (OpenStep) property list"},
        {"newer binary", "bplist15" + binary.substr(8),
         "unsupported binary property-list version \"bplist15\""},
        {"truncated binary", binary.substr(0, binary.size() - 1), "damaged binary property list"},
        {"binary header only", "bplist00", "damaged binary property list"},
    };
    // Cutting one byte leaves the trailer short, and the bare header has no trailer at all; both
    // report the same damaged-list message.
    for (const auto& c : cases)
        EXPECT_NE(parseError(c.bytes).find(c.message), std::string::npos)
            << c.name << ": " << parseError(c.bytes);
}

TEST(Plist, RefusesBinaryGraphsThatWouldExhaustTheReader) {
    // The binary depth limit matches the XML one: maxDepth arrays pass and one more fails, and
    // 200000 levels must fail with the same message.
    EXPECT_NO_THROW(Plist::parse(nestedBinaryArrays(Plist::maxDepth)));
    EXPECT_NE(parseError(nestedBinaryArrays(Plist::maxDepth + 1)).find("nests deeper than 128"),
              std::string::npos);
    EXPECT_NE(parseError(nestedBinaryArrays(200000)).find("nests deeper than 128"), std::string::npos);

    // Object 0 holds object 1, which holds object 0 again, so the cycle must be reported rather
    // than followed.
    EXPECT_NE(parseError(binaryPlist({arrayObject({1}), arrayObject({0})})).find("contains itself"),
              std::string::npos);

    // Each level refers to the next one twice: 2^60 values from 61 objects.
    std::vector<Bytes> doubling;
    // 61 objects, each array holding the next one twice, would expand to 2^60 leaf arrays, so the
    // reader must refuse by expanded count even though the file is small.
    for (std::uint32_t i = 0; i < 60; ++i)
        doubling.push_back(arrayObject({i + 1, i + 1}));
    doubling.push_back(arrayObject({}));
    EXPECT_NE(parseError(binaryPlist(doubling)).find("expands to more than"), std::string::npos);

    // The list has only object 0, so reference 7 points past the object count.
    EXPECT_NE(parseError(binaryPlist({arrayObject({7})})).find("reference to missing object 7"),
              std::string::npos);
}

TEST(Plist, RejectsBinaryThatLibplistWouldMangle) {
    // A dictionary {key: 1, second: 2} whose key objects are given per case.
    auto dictWithKeys = [](const Bytes& first, const Bytes& second, const Bytes& value) {
        // A dictionary of two entries: key references 1 and 2 come before value references 3 and
        // 4, so object 3 is the first key's value and object 4 is the fixed integer of the second
        // key.
        Bytes dict = "\xD2";
        for (const std::uint32_t ref : {1u, 2u, 3u, 4u})
            dict += Bytes("\0\0\0", 3) + static_cast<char>(ref);
        return binaryPlist({dict, first, second, value, "\x10\x02"});
    };
    struct Case {
        std::string name;
        Bytes bytes;
        std::string message;
    };
    const Case cases[] = {
        // Two key objects with the same text: libplist would keep both.
        {"duplicate key",
         dictWithKeys("\x51"
                      "a",
                      "\x51"
                      "a",
                      "\x10\x01"),
         "duplicate key \"a\""},
        // libplist asserts on a key with a NUL and cuts a value short at one.
        {"NUL in an ASCII key",
         dictWithKeys(Bytes("\x52"
                            "a\0",
                            3),
                      "\x51"
                      "b",
                      "\x10\x01"),
         "holds a string with a NUL character"},
        {"NUL in a UTF-16 value",
         dictWithKeys("\x51"
                      "a",
                      "\x51"
                      "b",
                      Bytes("\x62\0x\0\0", 5)),
         "holds a string with a NUL character"},
    };
    for (const auto& c : cases)
        EXPECT_NE(parseError(c.bytes).find(c.message), std::string::npos)
            << c.name << ": " << parseError(c.bytes);
    // The same UTF-16 value with a nonzero second code unit parses, so only the NUL causes the
    // refusals above.
    EXPECT_NO_THROW(Plist::parse(dictWithKeys("\x51"
                                              "a",
                                              "\x51"
                                              "b",
                                              Bytes("\x62\0x\0y", 5))));
}

TEST(Plist, ReadsBinaryWrittenByPython) {
    const auto [root, format] = Plist::parse(readPlistFixture("AccountsMap-binary.plist"));
    // The format is detected from the bytes of a file written outside this code.
    EXPECT_EQ(format, PlistFormat::binary);
    const auto account = root.find("1A2B3C4D-0000-4000-8000-000000000002");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->find("LastUsed")->date(), 737627400.0);
    // The largest unsigned 64-bit value must come back as unsigned, not as -1.
    EXPECT_EQ(account->find("Unread")->integer(), PlistInteger::fromUnsigned(18446744073709551615u));
    EXPECT_EQ(account->find("Offset")->integer(), PlistInteger(-42));
    EXPECT_EQ(account->find("Ratio")->real(), 0.1);
    EXPECT_EQ(account->find("Token")->data(), Bytes("\x00\x01\xFE\xFF", 4));
    EXPECT_EQ(account->find("Signatures")->size(), 0u);
    // Serializing in either format and parsing again must give a tree equal to the foreign one.
    for (const PlistFormat format : {PlistFormat::xml, PlistFormat::binary})
        EXPECT_EQ(Plist::parse(root.serialize(format)).root, root) << plistFormatName(format);
}

TEST(Plist, DeepEquality) {
    struct Case {
        std::string a;
        std::string b;
        bool equal;
    };
    // Dicts compare without regard to key order but with key case; arrays compare in order;
    // integer 1 and real 1 differ by type; NaN equals NaN, zero equals negative zero, and
    // whitespace inside data is ignored.
    const Case cases[] = {
        {"<dict><key>a</key><true/><key>b</key><false/></dict>",
         "<dict><key>b</key><false/><key>a</key><true/></dict>", true},
        {"<dict><key>a</key><true/></dict>", "<dict><key>a</key><true/><key>b</key><true/></dict>", false},
        {"<dict><key>a</key><true/></dict>", "<dict><key>A</key><true/></dict>", false},
        {"<array><integer>1</integer><integer>2</integer></array>",
         "<array><integer>2</integer><integer>1</integer></array>", false},
        {"<integer>1</integer>", "<real>1</real>", false},
        {"<integer>1</integer>", "<true/>", false},
        {"<real>0.5</real>", "<real>5e-1</real>", true},
        {"<real>nan</real>", "<real>NaN</real>", true},
        {"<real>0</real>", "<real>-0</real>", true},
        {"<string>a</string>", "<string>A</string>", false},
        {"<data>AAE=</data>", "<data>\n\tAAE=\n\t</data>", true},
        {"<data>AAE=</data>", "<data>AAI=</data>", false},
        {"<date>2024-01-01T00:00:00Z</date>", "<date>2024-01-01T00:00:01Z</date>", false},
        {"<date>2024-01-01T00:00:00Z</date>", "<date>2024-01-01T00:00:00Z</date>", true},
        {"<array><dict/></array>", "<array><array/></array>", false},
    };
    // NaN compares equal to NaN here, unlike double ==, so trees holding NaN still compare equal
    // after a round trip.
    EXPECT_EQ(Plist::fromDate(std::nan("")), Plist::fromDate(std::nan("")));
    for (const auto& c : cases) {
        const Plist a = Plist::parse(xmlPlistDocument(c.a)).root;
        const Plist b = Plist::parse(xmlPlistDocument(c.b)).root;
        // Both orders are checked so that equality stays symmetric.
        EXPECT_EQ(a == b, c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(b == a, c.equal) << c.b << " vs " << c.a;
    }
}

TEST(Plist, CopiesAreDeepAndEditsStayInTheirCopy) {
    Plist original =
        Plist::parse(xmlPlistDocument("<dict><key>list</key><array><string>x</string></array></dict>")).root;
    // Copies are deep: the list edited through copy() and set grows in copy, while original's list
    // keeps one element.
    Plist copy = original;
    // find gives a node view; copy() makes an owned Plist that can be edited and then set in place
    // of the old entry.
    Plist list = copy.find("list")->copy();
    list.append(Plist::fromString("y"));
    copy.set("list", std::move(list));
    EXPECT_EQ(original.find("list")->size(), 1u);
    EXPECT_EQ(copy.find("list")->size(), 2u);
    EXPECT_NE(copy, original);

    Plist moved = std::move(copy);
    EXPECT_EQ(moved.find("list")->at(1).string(), "y");
    // A moved-from Plist can be assigned again and then holds the new value.
    copy = original; // a moved-from value takes a new one
    EXPECT_EQ(copy, original);

    Plist items = Plist::emptyArray();
    items.append(Plist::fromString("a"));
    items.append(Plist::fromString("b"));
    items.removeAt(0);
    EXPECT_EQ(items.size(), 1u);
    EXPECT_EQ(items.at(0).string(), "b");
    // An index past the end throws std::out_of_range; set on an array, which is not a dict, throws
    // std::logic_error.
    EXPECT_THROW(items.removeAt(5), std::out_of_range);
    EXPECT_THROW(items.set("k", Plist::fromBool(true)), std::logic_error);
}

namespace {

// What make-foreign-fixtures.py gives every odd entry and account, as our own values.
Plist foreignOddValues() {
    // Builds an array by appending the given values in order.
    auto list = [](std::initializer_list<Plist> items) {
        Plist array = Plist::emptyArray();
        for (const Plist& item : items)
            array.append(item);
        return array;
    };
    Plist empties = Plist::emptyDict();
    empties.set("array", Plist::emptyArray());
    empties.set("dict", Plist::emptyDict());
    empties.set("nested",
                list({Plist::emptyArray(), Plist::emptyDict(), list({list({Plist::emptyDict()})})}));
    Plist values = Plist::emptyDict();
    values.set("Big",
               Plist::fromInteger(PlistInteger::fromUnsigned(std::numeric_limits<std::uint64_t>::max())));
    values.set("Negative", Plist::fromInteger(-42));
    values.set("MostNegative", Plist::fromInteger(std::numeric_limits<std::int64_t>::min()));
    // The earliest and the last second that XML can write, taken from the date helpers.
    values.set("Past", Plist::fromDate(plistdate::firstIsoSecond));
    values.set("Future", Plist::fromDate(plistdate::endIsoSecond - 1));
    values.set("NaN", Plist::fromReal(std::numeric_limits<double>::quiet_NaN()));
    values.set("Infinity", Plist::fromReal(std::numeric_limits<double>::infinity()));
    values.set("MinusInfinity", Plist::fromReal(-std::numeric_limits<double>::infinity()));
    values.set("Tenth", Plist::fromReal(0.1));
    values.set("Blob", Plist::fromData(std::string_view("\x00\x01\xFE\xFF", 4)));
    values.set("EmptyBlob", Plist::fromData(""));
    values.set("Empties", std::move(empties));
    // A lone low surrogate, and a pair in the wrong order: two lone surrogates.
    values.set("LoneTexts",
               list({Plist::fromString("a\xED\xB0\x80"), Plist::fromString("\xED\xB0\x80\xED\xA0\x80")}));
    return values;
}

// The UTF-16 strings with lone surrogates as they stand in a binary list: marker, code units.
const Bytes loneSurrogateObjects[] = {
    Bytes("\x64\x00J\x00o\x00 \xD8\x00", 9),
    Bytes("\x62\x00"
          "a\xDC\x00",
          5),
    Bytes("\x62\xDC\x00\xD8\x00", 5),
};

} // namespace

TEST(Plist, ReadsEveryValueOfAForeignBinaryListExactly) {
    const ParsedPlist index = Plist::parse(readPlistFixture("AllSignatures-foreign.plist"));
    // The fixture's root array has two entries: the first has a lone surrogate in its name, and
    // the second holds every odd value.
    ASSERT_EQ(index.root.size(), 2u);
    EXPECT_EQ(index.root.at(0).find("SignatureName")->string(), "Jo \xED\xA0\x80"); // "Jo " + U+D800
    const PlistNode odd = index.root.at(1);
    EXPECT_EQ(odd.find("SignatureName")->string(), "Smile \xF0\x9F\x98\x80");
    const Plist oddValues = foreignOddValues();
    // Each entry built by foreignOddValues must match the parsed one exactly; comparing as
    // optional makes a missing key fail too.
    for (const auto& [key, expected] : oddValues.entries())
        EXPECT_EQ(odd.find(key), std::optional<PlistNode>(expected)) << key;
    // The sign is checked on the value itself instead of relying on equality alone.
    EXPECT_TRUE(std::signbit(*odd.find("MinusInfinity")->real()));

    // Written back, every lone surrogate is the same UTF-16 code unit again.
    const Bytes written = index.root.serialize(PlistFormat::binary);
    // Each lone surrogate must appear in the output as a single UTF-16 code unit inside an exact
    // string object.
    for (const Bytes& object : loneSurrogateObjects)
        EXPECT_NE(written.find(object), Bytes::npos);
    // The rewritten list must also parse back equal to what was read.
    EXPECT_EQ(Plist::parse(written).root, index.root);
}

TEST(Plist, LoneSurrogatesAreKeptApartAndRefusedWhereTheyCannotBeCarried) {
    // Copying out of the parsed root gives an owned Plist that set can edit.
    const Plist jo = Plist::parse(readPlistFixture("AllSignatures-foreign.plist")).root.at(0).copy();
    Plist plain = jo;
    plain.set("SignatureName", Plist::fromString("Jo "));
    // Dropping the surrogate must give a different value, so reading does not discard it.
    EXPECT_FALSE(jo == plain) << "the surrogate is part of the value";
    try {
        jo.serialize(PlistFormat::xml);
        ADD_FAILURE() << "a lone surrogate was written as XML";
    } catch (const PlistError& error) {
        EXPECT_STREQ(error.what(),
                     "a string holds a lone UTF-16 surrogate, which an XML property list cannot carry");
    }
    // A surrogate pair in two halves is not one of our values: it would come back as one character.
    EXPECT_THROW(Plist::fromString("\xED\xA0\xBD\xED\xB8\x80").serialize(PlistFormat::binary), PlistError);
    // A lone surrogate inside a dictionary key is refused while parsing.
    EXPECT_NE(parseError(readPlistFixture("AllSignatures-lone-key.plist"))
                  .find("holds a dictionary key with a lone UTF-16 surrogate"),
              std::string::npos);
}

TEST(Plist, RealsAreWrittenInTheirShortestForm) {
    const struct {
        double value;
        std::string text;
    } cases[] = {
        {0.1, "0.1"},
        {2.5, "2.5"},
        {1.0, "1"},
        {-0.0, "-0"},
        {1e300, "1e+300"},
        {1e-7, "1e-07"},
        {123456.789, "123456.789"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "+infinity"},
        {-std::numeric_limits<double>::infinity(), "-infinity"},
    };
    // Each real goes into an array, and the expected text repeats the two-tab indentation of an
    // array inside the root dict.
    Plist list = Plist::emptyArray();
    std::string expected;
    for (const auto& c : cases) {
        list.append(Plist::fromReal(c.value));
        expected += "\t\t<real>" + c.text + "</real>\n";
    }
    Plist root = Plist::emptyDict();
    // The string holds markup that must be escaped, so it cannot match the search for the reals
    // array, and the key containing "<" checks that keys are escaped.
    root.set("a < real", Plist::fromString("<real>1</real>"));
    root.set("reals", list);
    const Bytes xml = root.serialize(PlistFormat::xml);
    // Each value has exact text, for example 1.0 written as "1" and 1e-7 as "1e-07", with NaN and
    // the infinities spelled out.
    EXPECT_NE(xml.find("\t<array>\n" + expected), Bytes::npos) << xml;
    const Plist again = Plist::parse(xml).root;
    EXPECT_EQ(again, root);
    // Index 3 is -0.0; equality treats it as equal to zero, so the sign needs its own check.
    EXPECT_TRUE(std::signbit(*again.find("reals")->at(3).real())) << "negative zero keeps its sign";
}

TEST(Plist, XmlCarriesEveryDateToTheSecondAndRefusesTheRest) {
    // Whole seconds inside the XML range, including -1 just before the zero point, round-trip
    // through XML.
    for (const double seconds : {plistdate::firstIsoSecond, plistdate::endIsoSecond - 1, -1.0, 0.0}) {
        const Plist date = Plist::fromDate(seconds);
        EXPECT_EQ(Plist::parse(date.serialize(PlistFormat::xml)).root, date) << seconds;
    }
    // Fractions, values just outside the half-open range, NaN and infinity cannot be written as
    // XML date text, yet binary still carries each of them exactly.
    for (const double seconds :
         {0.5, plistdate::firstIsoSecond - 1, plistdate::endIsoSecond, 1e300,
          std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
        const Plist date = Plist::fromDate(seconds);
        EXPECT_THROW(date.serialize(PlistFormat::xml), PlistError) << seconds;
        EXPECT_EQ(Plist::parse(date.serialize(PlistFormat::binary)).root, date) << seconds;
    }
}

TEST(Plist, ReadsTheOldTextFormatStrictly) {
    // One document covering both comment forms, quoted and unquoted strings, escapes, a trailing
    // comma, an empty dict, spaced hex data and a quoted key with punctuation.
    const ParsedPlist parsed = Plist::parse(R"(// written by hand
{
    Name = "Jo \"Jr.\" \U00e9\UD83D\UDE00\101\n";
    List = ( one, 'two', "3", );
    Empty = {};
    /* a comment */ Blob = <00 01fe ff>;
    "path/with:odd.chars-$_" = ();
})");
    EXPECT_EQ(parsed.format, PlistFormat::openStep);
    const Plist& root = parsed.root;
    // \U00e9 and the escaped pair D83D and DE00 become UTF-8 characters, and \101 is octal 65, the
    // letter A.
    EXPECT_EQ(root.find("Name")->string(), "Jo \"Jr.\" \xC3\xA9\xF0\x9F\x98\x80"
                                           "A\n");
    ASSERT_EQ(root.find("List")->size(), 3u);
    // Unquoted 3 stays a string.
    EXPECT_EQ(root.find("List")->at(2).string(), "3") << "the old form knows only strings";
    EXPECT_EQ(root.find("Empty")->size(), 0u);
    EXPECT_EQ(root.find("Blob")->data(), Bytes("\x00\x01\xFE\xFF", 4));
    EXPECT_TRUE(root.find("path/with:odd.chars-$_")->is(PlistType::array));
    // A bare array or a bare string is also accepted as the root.
    EXPECT_EQ(Plist::parse("(a)").root.at(0).string(), "a");
    EXPECT_EQ(Plist::parse("\"only\"").root.string(), "only");

    try {
        // The old text format can be read, but writing it throws.
        root.serialize(PlistFormat::openStep);
        ADD_FAILURE() << "the old text format was written";
    } catch (const PlistError& error) {
        EXPECT_STREQ(error.what(), "old-style text (OpenStep) property lists can be read but not written");
    }

    // Columns count from 1: in "{ a = b }" column 9 is the closing brace where ';' was needed, and
    // in the duplicate case column 10 is the second a.
    const struct {
        std::string name;
        Bytes bytes;
        std::string message;
    } refused[] = {
        {"missing semicolon", "{ a = b }", "line 1, column 9: expected ';' after a dictionary value"},
        {"missing equals", "{ a b; }", "expected '=' after a dictionary key"},
        {"duplicate key", "{ a = 1; a = 2; }", "line 1, column 10: duplicate key \"a\""},
        {"junk after the value", "(a) b", "junk after the value"},
        {"unclosed array", "(a, b", "expected ',' or ')' in an array"},
        {"double comma", "(a,,b)", "unexpected character ','"},
        {"unclosed string", "(\"abc)", "string is not closed"},
        {"unclosed comment", "(a) /* b", "comment is not closed"},
        {"odd data", "(<abc>)", "odd number of hexadecimal digits"},
        {"bad data", "(<zz>)", "no hexadecimal digit"},
        {"unknown escape", "(\"\\q\")", "unknown escape \\q"},
        {"short unicode escape", "(\"\\U12\")", "\\U needs four hexadecimal digits"},
        {"lone surrogate", "(\"\\UD800\")", "lone surrogate"},
        {"NUL escape", "(\"\\000\")", "cannot hold a NUL character"},
        {"octal beyond ASCII", "(\"\\351\")", "octal escape above \\177"},
        {"not UTF-8", "(\"\xE9\")", "is not UTF-8"},
        {"too deep", std::string(Plist::maxDepth + 1, '(') + std::string(Plist::maxDepth + 1, ')'),
         "nest deeper than 128 levels"},
    };
    for (const auto& c : refused)
        EXPECT_NE(parseError(c.bytes).find(c.message), std::string::npos)
            << c.name << ": " << parseError(c.bytes);
    // maxDepth parentheses parse while maxDepth + 1 fail, matching the XML and binary limits.
    EXPECT_NO_THROW(Plist::parse(std::string(Plist::maxDepth, '(') + std::string(Plist::maxDepth, ')')));
}
