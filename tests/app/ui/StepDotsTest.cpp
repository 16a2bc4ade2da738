/*
 * Checks the widths StepDots gives each dot: the current dot is 18 wide and the others 6, a
 * current index outside the range widens none, and a change of step moves the widths over time
 * rather than at once.
 */
#include "Corvanelle/ui/StepDots.h"

#include "tests/app/support/EventLoop.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

TEST(StepDots, OnlyTheCurrentDotIsLongAndAnIndexOutsideLightsNone) {
    const struct {
        int current;
        int count;
        std::vector<qreal> widths;
    } rows[] = {
        {0, 3, {18, 6, 6}}, {2, 3, {6, 6, 18}}, {-1, 3, {6, 6, 6}}, {3, 3, {6, 6, 6}}, {0, 0, {}},
    };
    for (const auto& row : rows) {
        StepDots dots(row.current, row.count);
        EXPECT_EQ(dots.count(), row.count);
        for (int i = 0; i < row.count; ++i)
            EXPECT_EQ(dots.dotWidth(i), row.widths[static_cast<std::size_t>(i)]) << row.current << i;
        if (row.count == 0) {
            EXPECT_EQ(dots.sizeHint().width(), 0);
        }
    }
    // A negative count is taken as no dots.
    EXPECT_EQ(StepDots(0, -2).count(), 0);
}

TEST(StepDots, AChangeOfStepAnimatesTheWidthsToTheirNewValues) {
    StepDots dots(0, 3);
    dots.setCurrent(1);
    // Partway through, the new dot's width lies between the two sizes, which shows the change is
    // animated.
    testing::spinFor(std::chrono::milliseconds(120));
    EXPECT_GT(dots.dotWidth(1), 6);
    EXPECT_LT(dots.dotWidth(1), 18);
    ASSERT_TRUE(testing::spinUntil([&] { return dots.dotWidth(1) == 18; }, std::chrono::seconds(2)));
    EXPECT_EQ(dots.dotWidth(0), 6);
}

} // namespace
} // namespace corvanelle
