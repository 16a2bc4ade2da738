/*
 * Tests two trims that touch only the ends of the text. trimWhitespaceAndNewlines strips ASCII
 * whitespace, Unicode spaces and line breaks, while trimSpacesAndTabs strips spaces, tabs and
 * Unicode spaces but keeps CR, LF, VT, FF, NEL and the line separator. Invalid bytes and the
 * zero-width space are never stripped.
 */
#include "CorvanelleCore/util/TextTrim.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

TEST(TextTrim, BothSetsAtBothEnds) {
    struct Case {
        std::string input;
        std::string whitespaceAndNewlines;
        std::string spacesAndTabs;
    };
    // The UTF-8 forms of the no-break space, next line, line separator and ideographic space.
    const std::string nbsp = "\xC2\xA0", nel = "\xC2\x85", lineSeparator = "\xE2\x80\xA8",
                      ideographicSpace = "\xE3\x80\x80";
    const Case cases[] = {
        {"", "", ""},
        {" \t\r\n\v\fx y\n", "x y", "\r\n\v\fx y\n"},
        {nbsp + "x" + ideographicSpace, "x", "x"},
        {nel + lineSeparator + "x" + lineSeparator, "x", nel + lineSeparator + "x" + lineSeparator},
        {"\xC3\xA9 ", "\xC3\xA9", "\xC3\xA9"},
        {" \xFF ", "\xFF", "\xFF"},                       // invalid bytes are kept
        {"\xE2\x80\x8B", "\xE2\x80\x8B", "\xE2\x80\x8B"}, // zero-width space is no separator
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimWhitespaceAndNewlines(c.input), c.whitespaceAndNewlines) << c.input;
        EXPECT_EQ(trimSpacesAndTabs(c.input), c.spacesAndTabs) << c.input;
    }
}

} // namespace
} // namespace corvanelle
