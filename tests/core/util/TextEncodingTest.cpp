/*
 * Tests UTF-8 validation and repair, the Latin-1 to UTF-8 conversion, SHA-256 hex digests and UUID
 * generation. Repair swaps each invalid piece for U+FFFD, written as the three bytes EF BF BD.
 */
#include "CorvanelleCore/util/TextEncoding.h"

#include "CorvanelleCore/util/Sha256.h"
#include "CorvanelleCore/util/Uuid.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>

using namespace corvanelle;

TEST(TextEncoding, Utf8ValidationAndRepair) {
    struct Case {
        std::string input;
        bool valid;
        std::string repaired;
    };
    // Overlong, surrogate and out-of-range sequences get one replacement per byte, but a truncated
    // sequence gets a single replacement for the whole sequence.
    const Case cases[] = {
        {"", true, ""},
        {"plain", true, "plain"},
        {"\xC3\xA9", true, "\xC3\xA9"},
        {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         false,
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong
        {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
        {"\xE2\x82", false, "\xEF\xBF\xBD"},                             // truncated: one replacement
        {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidUtf8(c.input), c.valid) << c.input;
        EXPECT_EQ(repairUtf8(c.input), c.repaired) << c.input;
    }
}

TEST(TextEncoding, Latin1MapsEveryByte) {
    EXPECT_EQ(latin1ToUtf8("caf\xE9"), "caf\xC3\xA9");
    // Built with an explicit length so the NUL byte is kept; bytes below 0x80 pass through, and
    // 0xFF becomes two bytes.
    EXPECT_EQ(latin1ToUtf8(std::string("\x00\x7F\xFF", 3)), std::string("\x00\x7F\xC3\xBF", 4));
}

TEST(Sha256, KnownDigests) {
    // These are the standard SHA-256 digests of the empty string and "abc".
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Uuid, UpperCaseVersion4AndDistinct) {
    // Upper-case hex, version nibble 4, and a variant digit from 8 to B.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const auto id = newUuid();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    // 100 calls must give 100 distinct values.
    EXPECT_EQ(seen.size(), 100u);
}
