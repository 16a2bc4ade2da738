#pragma once

#include "Corvanelle/platform/TrayHost.h"

#include <QObject>
#include <QPoint>
#include <memory>
#include <optional>

class QIcon;
class QMenu;

namespace corvanelle {

// The item in the desktop's tray, as the desktop sees it: icon, tooltip, presence, and the
// menu it offers. A click or a request of the desktop for the menu comes as menuRequested();
// the item never opens the menu at a point of its own. GUI thread only.
class TrayItem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;

signals:
    // The desktop asks for the menu: at `at` (global coordinates) when it said where, else
    // wherever the pointer is.
    void menuRequested(std::optional<QPoint> at);
    // The desktop is about to draw the menu itself (from the exported items).
    void menuOpening();
};

// This platform's tray item for a tray of `kind`, offering `menu`, which outlives it; none for
// no tray.
std::unique_ptr<TrayItem> makeTrayItem(TrayHostKind kind, QMenu& menu);

} // namespace corvanelle
