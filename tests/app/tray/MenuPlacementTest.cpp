#include "Corvanelle/tray/MenuPlacement.h"

#include <gtest/gtest.h>

namespace corvanelle {
namespace {

// The menu opens beside the panel the host's point is on, on the side away from the screen
// edge, never over the panel; without a known panel, from the point, away from the nearest
// edge; always inside the screen.
TEST(MenuPlacement, OpensBesideThePanelAwayFromItsEdge) {
    const QRect screen(0, 0, 1280, 1024);
    const QSize menu(200, 150);
    struct Case {
        const char* what;
        QPoint at;
        std::optional<QRect> panel;
        QPoint topLeft;
    };
    const Case cases[] = {
        {"top panel", {300, 10}, QRect(0, 0, 1280, 28), {300, 28}},
        {"top panel, point on the screen's top edge", {300, 0}, QRect(0, 0, 1280, 28), {300, 28}},
        {"bottom panel", {300, 1010}, QRect(0, 996, 1280, 28), {300, 996 - 150}},
        {"left panel", {12, 400}, QRect(0, 0, 28, 1024), {28, 400}},
        {"right panel", {1270, 400}, QRect(1252, 0, 28, 1024), {1252 - 200, 400}},
        {"short panel in the top right corner", {1200, 5}, QRect(1100, 0, 180, 24), {1080, 24}},
        {"bottom panel, point near the right end", {1275, 1010}, QRect(0, 996, 1280, 28), {1080, 846}},
        {"no panel, near the top", {300, 90}, std::nullopt, {300, 90}},
        {"no panel, near the left", {40, 500}, std::nullopt, {40, 500}},
        {"no panel, near the bottom", {600, 1000}, std::nullopt, {600, 850}},
        {"no panel, near the right", {1250, 500}, std::nullopt, {1050, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint at = menuPosition(c.at, menu, screen, c.panel);
        EXPECT_EQ(at, c.topLeft) << at.x() << "," << at.y();
        const QRect placed(at, menu);
        EXPECT_TRUE(screen.contains(placed));
        if (c.panel) {
            EXPECT_FALSE(placed.intersects(*c.panel));
        }
    }
}

} // namespace
} // namespace corvanelle
