#include "Corvanelle/tray/TrayIcon.h"

#include "Corvanelle/platform/DesktopIdentity.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace corvanelle {

namespace {

QIcon iconNamed(const QString& symbol) {
    return QIcon(StatusPresentation::iconPath(symbol));
}

// The item's icon for `symbol`. While nothing needs the user it is the application's themed
// icon where the package installed one, so the desktop knows the item by its name; the
// attention symbol has no themed name and goes to the desktop as an image.
QIcon trayIcon(const QString& symbol) {
    if (symbol == QLatin1String("signature"))
        return QIcon::fromTheme(QString::fromLatin1(desktopIdentity::iconName), iconNamed(symbol));
    return iconNamed(symbol);
}

} // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent), menu_(std::make_unique<QMenu>()), icon_(std::make_unique<QSystemTrayIcon>()) {
    icon_->setToolTip(QStringLiteral("Corvanelle"));
    icon_->setContextMenu(menu_.get());
    connect(menu_.get(), &QMenu::aboutToShow, this, &TrayIcon::opening);
    // A click opens the menu, as a right click does: hosts that send Activate for a left click
    // would otherwise show nothing.
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            openMenu(QCursor::pos());
    });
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
        icon_->setIcon(trayIcon(symbol));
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

void TrayIcon::openMenu(const QPoint& at) {
    menu_->popup(at);
}

void TrayIcon::rebuild() {
    // A submenu may be the one whose item was just chosen: it goes once that is done.
    for (QMenu* submenu : menu_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        submenu->hide();
        submenu->deleteLater();
    }
    menu_->clear();
    addItems(*menu_, items_);
}

void TrayIcon::addItems(QMenu& menu, const std::vector<TrayMenuItem>& items) {
    for (const TrayMenuItem& item : items) {
        if (item.separatorBefore)
            menu.addSeparator();
        QAction* action = nullptr;
        if (item.submenu.empty()) {
            action = menu.addAction(item.text);
            connect(action, &QAction::triggered, this, [this, item] { emit chosen(item); });
        } else {
            auto* submenu = new QMenu(item.text, menu_.get());
            addItems(*submenu, item.submenu);
            action = menu.addMenu(submenu);
        }
        action->setEnabled(item.enabled);
        if (!item.symbol.isEmpty())
            action->setIcon(iconNamed(item.symbol));
    }
}

} // namespace corvanelle
