#include "Corvanelle/tray/TrayIcon.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace corvanelle {

namespace {

QIcon iconNamed(const QString& symbol) {
    return QIcon(StatusPresentation::iconPath(symbol));
}

} // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent), menu_(std::make_unique<QMenu>()), icon_(std::make_unique<QSystemTrayIcon>()) {
    icon_->setToolTip(QStringLiteral("Corvanelle"));
    icon_->setContextMenu(menu_.get());
    connect(menu_.get(), &QMenu::aboutToShow, this, &TrayIcon::opening);
    update(TrayMenuState{});
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::update(const TrayMenuState& state) {
    const QString symbol = trayIconSymbol(state.status);
    if (symbol != symbol_) {
        symbol_ = symbol;
        icon_->setIcon(iconNamed(symbol));
    }
    std::vector<TrayMenuItem> items = trayMenuItems(state);
    // Unchanged items keep an open menu as it is.
    if (items != items_) {
        items_ = std::move(items);
        rebuild();
    }
}

void TrayIcon::setWanted(bool wanted) {
    wanted_ = wanted;
    icon_->setVisible(wanted_ && available());
}

bool TrayIcon::isVisible() const {
    return icon_->isVisible();
}

void TrayIcon::rebuild() {
    menu_->clear();
    for (const TrayMenuItem& item : items_) {
        if (item.separatorBefore)
            menu_->addSeparator();
        QAction* action = menu_->addAction(item.text);
        action->setEnabled(item.enabled);
        if (!item.symbol.isEmpty())
            action->setIcon(iconNamed(item.symbol));
        connect(action, &QAction::triggered, this, [this, item] { emit chosen(item); });
    }
}

} // namespace corvanelle
