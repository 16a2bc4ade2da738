#include "Corvanelle/ui/FontCoverage.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

TEST(FontCoverage, TellsDrawnGlyphsFromMissingGlyphBoxes) {
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    EXPECT_TRUE(FontCoverage::canDraw("Hi Ann", font));
    // The test machine has a colour emoji font, as the package recommends.
    EXPECT_TRUE(FontCoverage::canDraw("\U0001F44B", font));
    // No installed font has a glyph for a private-use character.
    EXPECT_FALSE(FontCoverage::canDraw("\U0010FFFD", font));
    EXPECT_FALSE(FontCoverage::canDraw("Hi \U0010FFFD", font));
}

} // namespace
} // namespace corvanelle
