#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace corvanelle {

// Where the top left corner of a menu of `size` goes that a tray host asked for at `at`, as a
// menu the host draws itself would open: beside the panel, on the side away from the screen
// edge the panel is on, never over it. `panel` is the panel at `at` (none where unknown: the
// screen edge nearest the point stands for it, and the menu opens from the point). The menu
// keeps inside `screen`.
QPoint menuPosition(const QPoint& at, const QSize& size, const QRect& screen,
                    const std::optional<QRect>& panel);

} // namespace corvanelle
