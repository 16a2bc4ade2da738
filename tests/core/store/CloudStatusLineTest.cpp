/*
 * Checks that cloudStatusLine returns the first line containing the case-sensitive text "client:",
 * and otherwise the first non-empty line with its leading spaces kept. It returns nothing when no
 * line has text. Lines are split on line feeds only, so a carriage return stays at the end of a
 * line.
 */
#include "CorvanelleCore/store/CloudStatusLine.h"

#include <gtest/gtest.h>

using corvanelle::cloudStatusLine;

TEST(CloudStatusLine, TheClientLineElseTheFirstLine) {
    const struct {
        std::string name;
        std::string output;
        std::optional<std::string> line;
    } cases[] = {
        {"client line second", "status of com.apple.mail\nclient: ok, 3 items\n", "client: ok, 3 items"},
        {"first of two client lines", "x client: a\ny client: b\n", "x client: a"},
        {"no client line", "\n\n  container idle\nsecond\n", "  container idle"},
        {"marker is case-sensitive", "first\nClient: up\n", "first"},
        {"without a final line feed", "first\nlast client:", "last client:"},
        {"carriage returns stay", "a\r\nclient:\r\n", "client:\r"},
        {"blank lines only", "\n\n", std::nullopt},
        {"no output", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cloudStatusLine(c.output), c.line) << c.name;
}
