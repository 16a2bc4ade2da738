#include "Corvanelle/tray/TrayIcon.h"

#include "Corvanelle/platform/DesktopIdentity.h"
#include "Corvanelle/platform/TrayItem.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <algorithm>
#include <optional>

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

// `at`, or the nearest point of a screen where no screen shows it (a host's point may be off
// every screen); the menu then keeps itself inside that screen.
QPoint onScreen(const QPoint& at) {
    if (QGuiApplication::screenAt(at))
        return at;
    std::optional<QPoint> nearest;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        const QPoint inside(std::clamp(at.x(), area.left(), area.right()),
                            std::clamp(at.y(), area.top(), area.bottom()));
        if (!nearest || (inside - at).manhattanLength() < (*nearest - at).manhattanLength())
            nearest = inside;
    }
    return nearest.value_or(at);
}

} // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent), menu_(std::make_unique<QMenu>()), item_(makeTrayItem(*menu_)) {
    item_->setToolTip(QStringLiteral("Corvanelle"));
    connect(menu_.get(), &QMenu::aboutToShow, this, &TrayIcon::opening);
    connect(item_.get(), &TrayItem::menuOpening, this, &TrayIcon::opening);
    connect(item_.get(), &TrayItem::menuRequested, this,
            [this](std::optional<QPoint> at) { openMenu(at.value_or(QCursor::pos())); });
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
        item_->setIcon(trayIcon(symbol));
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
    item_->setVisible(wanted_ && available());
}

bool TrayIcon::isVisible() const {
    return item_->isVisible();
}

void TrayIcon::openMenu(const QPoint& at) {
    menu_->popup(onScreen(at));
}

void TrayIcon::rebuild() {
    const QList<QMenu*> submenus = menu_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    const QList<QAction*> old = menu_->actions();
    // The new entries go in before the old ones go: an open menu emptied even for a moment
    // shrinks to nothing, which unmaps it and closes it.
    addItems(*menu_, items_);
    for (QAction* action : old) {
        menu_->removeAction(action);
        // It may be the one that was just chosen: it goes once that is done.
        if (action->parent() == menu_.get())
            action->deleteLater();
    }
    for (QMenu* submenu : submenus) {
        submenu->hide();
        submenu->deleteLater();
    }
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
