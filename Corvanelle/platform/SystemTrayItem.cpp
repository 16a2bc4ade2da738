#include "Corvanelle/platform/SystemTrayItem.h"

#include <QSystemTrayIcon>

namespace corvanelle {

SystemTrayItem::SystemTrayItem(QMenu&) : icon_(std::make_unique<QSystemTrayIcon>()) {
    // Every button asks for the menu, which opens beside the panel (Qt would open its context
    // menu with its corner at the pointer, over the panel).
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context ||
            reason == QSystemTrayIcon::MiddleClick)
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
