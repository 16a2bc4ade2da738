#include "Corvanelle/tray/TrayIcon.h"

#include "Corvanelle/platform/DesktopPanels.h"
#include "Corvanelle/platform/TrayItem.h"
#include "Corvanelle/tray/MenuPlacement.h"
#include "Corvanelle/tray/TrayIconImage.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <algorithm>
#include <optional>

namespace corvanelle {

namespace {

// `at`, or the nearest point of a screen where no screen shows it (a host's point may be off
// every screen).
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

TrayIcon::TrayIcon(QObject* parent) : TrayIcon(makeTrayHostWatch(), parent) {}

TrayIcon::TrayIcon(std::unique_ptr<TrayHostWatch> host, QObject* parent)
    : QObject(parent), menu_(std::make_unique<QMenu>()), host_(std::move(host)) {
    connect(menu_.get(), &QMenu::aboutToShow, this, &TrayIcon::opening);
    connect(host_.get(), &TrayHostWatch::kindChanged, this, &TrayIcon::followHost);
    update(TrayMenuState{});
    followHost(host_->kind());
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::available() const {
    return host_->kind() != TrayHostKind::none;
}

void TrayIcon::update(const TrayMenuState& state) {
    const QString symbol = trayIconSymbol(state.status);
    if (symbol != symbol_) {
        symbol_ = symbol;
        image_ = trayIconImage(symbol);
        if (item_)
            item_->setIcon(image_);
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
    showItem();
}

bool TrayIcon::isVisible() const {
    return item_ && item_->isVisible();
}

void TrayIcon::openMenu(const QPoint& at) {
    const QPoint point = onScreen(at);
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen) {
        menu_->popup(point);
        return;
    }
    menu_->popup(menuPosition(point, menu_->sizeHint(), screen->geometry(), desktopPanelAt(point)));
}

void TrayIcon::followHost(TrayHostKind kind) {
    // A tray that goes keeps the item it had (hidden below): when it comes back, the same item
    // shows there again. A tray of another kind gets an item of its own.
    if (kind != TrayHostKind::none && kind != itemKind_) {
        item_.reset();
        item_ = makeTrayItem(kind, *menu_);
        itemKind_ = kind;
        if (item_) {
            item_->setToolTip(QStringLiteral("Corvanelle"));
            item_->setIcon(image_);
            connect(item_.get(), &TrayItem::menuOpening, this, &TrayIcon::opening);
            connect(item_.get(), &TrayItem::menuRequested, this,
                    [this](std::optional<QPoint> at) { openMenu(at.value_or(QCursor::pos())); });
        }
    }
    showItem();
    if (available() != announced_) {
        announced_ = available();
        emit availableChanged(announced_);
    }
}

void TrayIcon::showItem() {
    if (item_)
        item_->setVisible(wanted_ && available());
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
            action->setIcon(QIcon(StatusPresentation::iconPath(item.symbol)));
    }
}

} // namespace corvanelle
