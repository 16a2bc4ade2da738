#include "Corvanelle/platform/SystemTrayItem.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace corvanelle {

SystemTrayItem::SystemTrayItem(QMenu& menu) : icon_(std::make_unique<QSystemTrayIcon>()) {
    icon_->setContextMenu(&menu);
    // A click asks for the menu, as a right click does: hosts that send a click for the left
    // button would otherwise show nothing. The context request opens the menu through Qt.
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit menuRequested(std::nullopt);
    });
}

SystemTrayItem::~SystemTrayItem() = default;

void SystemTrayItem::setIcon(const QIcon& icon) {
    icon_->setIcon(icon);
}

void SystemTrayItem::setToolTip(const QString& text) {
    icon_->setToolTip(text);
}

void SystemTrayItem::setVisible(bool visible) {
    icon_->setVisible(visible);
}

bool SystemTrayItem::isVisible() const {
    return icon_->isVisible();
}

} // namespace corvanelle
