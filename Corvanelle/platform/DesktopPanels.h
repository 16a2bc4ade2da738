#pragma once

#include <QPoint>
#include <QRect>
#include <optional>

namespace corvanelle {

// The desktop's panel (a dock window such as the one holding the tray) that covers `at`, in
// global coordinates; none where no panel covers it or the platform cannot tell.
std::optional<QRect> desktopPanelAt(const QPoint& at);

} // namespace corvanelle
