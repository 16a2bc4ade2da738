#include "Corvanelle/tray/MenuPlacement.h"

#include <algorithm>

namespace corvanelle {

namespace {

enum class Edge { top, bottom, left, right };

// The screen edge a panel is on: a wide one on the top or bottom, a tall one on the left or
// right, whichever half of the screen it is in.
Edge edgeOf(const QRect& panel, const QRect& screen) {
    if (panel.width() >= panel.height())
        return panel.center().y() < screen.center().y() ? Edge::top : Edge::bottom;
    return panel.center().x() < screen.center().x() ? Edge::left : Edge::right;
}

Edge nearestEdge(const QPoint& at, const QRect& screen) {
    const int top = at.y() - screen.top();
    const int bottom = screen.bottom() - at.y();
    const int left = at.x() - screen.left();
    const int right = screen.right() - at.x();
    const int nearest = std::min({top, bottom, left, right});
    if (nearest == top)
        return Edge::top;
    if (nearest == bottom)
        return Edge::bottom;
    return nearest == left ? Edge::left : Edge::right;
}

} // namespace

QPoint menuPosition(const QPoint& at, const QSize& size, const QRect& screen,
                    const std::optional<QRect>& panel) {
    // What the menu opens beside: the panel, else the point itself (an empty rectangle there).
    const QRect from = panel ? *panel : QRect(at, QSize(0, 0));
    QPoint corner;
    switch (panel ? edgeOf(*panel, screen) : nearestEdge(at, screen)) {
    case Edge::top:
        corner = QPoint(at.x(), from.bottom() + 1);
        break;
    case Edge::bottom:
        corner = QPoint(at.x(), from.top() - size.height());
        break;
    case Edge::left:
        corner = QPoint(from.right() + 1, at.y());
        break;
    case Edge::right:
        corner = QPoint(from.left() - size.width(), at.y());
        break;
    }
    return QPoint(
        std::clamp(corner.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())),
        std::clamp(corner.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
}

} // namespace corvanelle
