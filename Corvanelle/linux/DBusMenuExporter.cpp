#include "Corvanelle/linux/DBusMenuExporter.h"

#include <QAction>
#include <QBuffer>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

namespace corvanelle {

namespace {

// A menu text as dbusmenu reads it: "_" marks the access key there and "&" here; "&&" is a
// plain "&".
QString dbusMenuLabel(const QString& text) {
    QString label;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'_')
            label += QStringLiteral("__");
        else if (c == u'&' && i + 1 < text.size() && text.at(i + 1) == u'&')
            label += text.at(++i);
        else if (c == u'&')
            label += u'_';
        else
            label += c;
    }
    return label;
}

QByteArray png(const QIcon& icon) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    icon.pixmap(QSize(16, 16)).toImage().save(&buffer, "PNG");
    return bytes;
}

} // namespace

DBusMenuExporter::DBusMenuExporter(QMenu& menu, QObject* parent) : QObject(parent), menu_(menu) {
    watch(menu_);
}

QString DBusMenuExporter::textDirection() const {
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                 : QStringLiteral("ltr");
}

uint DBusMenuExporter::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                 DBusMenuLayoutItem& layout) {
    QMenu* menu = menuOf(parentId);
    if (menu)
        layout = this->layout(parentId, *menu, recursionDepth, propertyNames);
    else if (QAction* action = actionOf(parentId))
        layout = {parentId, properties(action, propertyNames), {}};
    else
        layout = {parentId, {}, {}};
    return revision_;
}

DBusMenuItemPropertiesList DBusMenuExporter::GetGroupProperties(const QList<int>& ids,
                                                                const QStringList& propertyNames) {
    DBusMenuItemPropertiesList found;
    for (int id : ids)
        if (QAction* action = actionOf(id))
            found << DBusMenuItemProperties{id, properties(action, propertyNames)};
    return found;
}

QDBusVariant DBusMenuExporter::GetProperty(int id, const QString& name) {
    QAction* action = actionOf(id);
    return QDBusVariant(action ? properties(action, {name}).value(name) : QVariant(QString()));
}

void DBusMenuExporter::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    handle(id, eventId);
}

QList<int> DBusMenuExporter::EventGroup(const DBusMenuEvents& events) {
    QList<int> unknown;
    for (const DBusMenuEvent& event : events)
        if (!handle(event.id, event.eventId))
            unknown << event.id;
    return unknown;
}

bool DBusMenuExporter::AboutToShow(int id) {
    if (id == 0)
        emit opening();
    // The layout it then asks for is current: the host needs no further update.
    return false;
}

QList<int> DBusMenuExporter::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    for (int id : ids) {
        if (!known(id))
            idErrors << id;
        else
            AboutToShow(id);
    }
    return {};
}

bool DBusMenuExporter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ActionAdded:
    case QEvent::ActionChanged:
    case QEvent::ActionRemoved:
        changed();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

QMenu* DBusMenuExporter::menuOf(int id) const {
    if (id == 0)
        return &menu_;
    QAction* action = actionOf(id);
    return action ? action->menu() : nullptr;
}

QAction* DBusMenuExporter::actionOf(int id) const {
    return actions_.value(id).data();
}

int DBusMenuExporter::idOf(QAction* action) {
    const auto found = ids_.constFind(action);
    // An action at the address of one that is gone is a new one.
    if (found != ids_.constEnd() && actions_.value(*found) == action)
        return *found;
    const int id = nextId_++;
    ids_.insert(action, id);
    actions_.insert(id, action);
    return id;
}

QVariantMap DBusMenuExporter::properties(QAction* action, const QStringList& names) const {
    QVariantMap all;
    if (action->isSeparator()) {
        all.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        all.insert(QStringLiteral("label"), dbusMenuLabel(action->text()));
        if (!action->icon().isNull())
            all.insert(QStringLiteral("icon-data"), png(action->icon()));
        if (action->menu())
            all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    // Both default to true.
    if (!action->isEnabled())
        all.insert(QStringLiteral("enabled"), false);
    if (!action->isVisible())
        all.insert(QStringLiteral("visible"), false);
    if (names.isEmpty())
        return all;
    QVariantMap chosen;
    for (const QString& name : names)
        if (all.contains(name))
            chosen.insert(name, all.value(name));
    return chosen;
}

DBusMenuLayoutItem DBusMenuExporter::layout(int id, QMenu& menu, int depth, const QStringList& names) {
    DBusMenuLayoutItem item{id, {}, {}};
    item.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    watch(menu);
    if (depth == 0)
        return item;
    for (QAction* action : menu.actions()) {
        const int childId = idOf(action);
        if (QMenu* submenu = action->menu()) {
            DBusMenuLayoutItem child = layout(childId, *submenu, depth < 0 ? depth : depth - 1, names);
            child.properties.insert(properties(action, names));
            item.children << child;
        } else {
            item.children << DBusMenuLayoutItem{childId, properties(action, names), {}};
        }
    }
    return item;
}

void DBusMenuExporter::watch(QMenu& menu) {
    // Installing twice keeps one filter.
    menu.installEventFilter(this);
}

void DBusMenuExporter::changed() {
    // A rebuild changes many entries at once: the host hears of it once.
    if (updatePending_)
        return;
    updatePending_ = true;
    QTimer::singleShot(0, this, [this] {
        updatePending_ = false;
        // Entries of actions that are gone are forgotten, their ids never given again.
        for (auto entry = actions_.begin(); entry != actions_.end();) {
            if (entry->isNull()) {
                ids_.removeIf([id = entry.key()](const auto& idEntry) { return idEntry.value() == id; });
                entry = actions_.erase(entry);
            } else {
                ++entry;
            }
        }
        emit LayoutUpdated(++revision_, 0);
    });
}

bool DBusMenuExporter::known(int id) const {
    return id == 0 || actionOf(id) != nullptr;
}

bool DBusMenuExporter::handle(int id, const QString& eventId) {
    QAction* action = actionOf(id);
    if (id != 0 && !action)
        return false;
    if (eventId == QLatin1String("clicked") && action && !action->menu() && action->isEnabled())
        // After the answer: the command may rebuild the menu and so delete this action.
        QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
    return true;
}

} // namespace corvanelle
