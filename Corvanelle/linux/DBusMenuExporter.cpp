/*
 * Exposes a QMenu tree to dbusmenu hosts as numbered entries. Id 0 is the root menu, and every
 * action met while walking the tree gets an id, kept both in actions_ (id to an action pointer
 * that reads null once the action is gone) and in ids_ (action to id). Hosts read layouts and
 * properties here, and clicks come back through handle(). Each menu reached is watched, so action
 * changes schedule one coalesced layoutUpdated with a new revision, and that update drops the ids
 * of deleted actions.
 */
#include "Corvanelle/linux/DBusMenuExporter.h"

#include <QAction>
#include <QBuffer>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <algorithm>

namespace corvanelle {

namespace {

// A menu text as dbusmenu reads it: "_" marks the access key there and "&" here; "&&" is a
// plain "&".
QString dbusMenuLabel(const QString& text) {
    // "Save && _Quit &Now" becomes "Save & __Quit _Now": an underscore is doubled to stay literal,
    // "&&" collapses to "&", and a single "&" turns into "_".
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
    // Hosts get the icon as PNG bytes of a 16x16 rendering, which the buffer writes straight into
    // `bytes`.
    icon.pixmap(QSize(16, 16)).toImage().save(&buffer, "PNG");
    return bytes;
}

} // namespace

DBusMenuExporter::DBusMenuExporter(QMenu& menu, QObject* parent) : QObject(parent), menu_(menu) {
    watch(menu_);
}

std::optional<DBusMenuLayoutItem> DBusMenuExporter::layout(int id, int depth, const QStringList& names) {
    if (QMenu* menu = menuOf(id))
        return layout(id, *menu, depth, names);
    if (actionOf(id))
        return DBusMenuLayoutItem{id, propertiesOf(id, names), {}};
    return std::nullopt;
}

QList<DBusMenuItemProperties> DBusMenuExporter::properties(const QList<int>& ids, const QStringList& names) {
    QList<int> wanted = ids;
    if (wanted.isEmpty()) {
        // Every entry, also those the host has not read yet.
        layout(0, -1, {});
        // The ids are sorted, and the root, which is not in actions_, goes first.
        wanted = actions_.keys();
        std::sort(wanted.begin(), wanted.end());
        wanted.prepend(0);
    }
    QList<DBusMenuItemProperties> found;
    for (int id : wanted)
        if (known(id))
            found << DBusMenuItemProperties{id, propertiesOf(id, names)};
    return found;
}

std::optional<QVariant> DBusMenuExporter::property(int id, const QString& name) const {
    if (!known(id))
        return std::nullopt;
    // A property left at its default, such as "enabled" on an enabled action, is absent from the
    // map and so yields none.
    const QVariantMap found = propertiesOf(id, {name});
    if (!found.contains(name))
        return std::nullopt;
    return found.value(name);
}

bool DBusMenuExporter::handle(int id, const QString& eventId) {
    if (!known(id))
        return false;
    QAction* action = actionOf(id);
    // Only a click on an enabled action without a submenu triggers anything; any other event on a
    // known id is still answered with true.
    if (eventId == QLatin1String("clicked") && action && !action->menu() && action->isEnabled())
        // After the answer: the command may rebuild the menu and so delete this action.
        QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
    return true;
}

bool DBusMenuExporter::aboutToShow(int id) {
    if (!known(id))
        return false;
    // Only the root's opening is announced; a submenu's opening is acknowledged without a signal.
    if (id == 0)
        emit opening();
    return true;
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
    // Ids only grow, so an id freed by changed() never goes to another action.
    const int id = nextId_++;
    ids_.insert(action, id);
    actions_.insert(id, action);
    return id;
}

QVariantMap DBusMenuExporter::propertiesOf(int id, const QStringList& names) const {
    QVariantMap all;
    QAction* action = actionOf(id);
    if (!action) {
        all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (action->isSeparator()) {
        all.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        all.insert(QStringLiteral("label"), dbusMenuLabel(action->text()));
        if (!action->icon().isNull())
            all.insert(QStringLiteral("icon-data"), png(action->icon()));
        if (action->menu())
            all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    // Both default to true.
    if (action && !action->isEnabled())
        all.insert(QStringLiteral("enabled"), false);
    if (action && !action->isVisible())
        all.insert(QStringLiteral("visible"), false);
    // With no names asked for, every property is returned; otherwise names the entry lacks are
    // skipped.
    if (names.isEmpty())
        return all;
    QVariantMap chosen;
    for (const QString& name : names)
        if (all.contains(name))
            chosen.insert(name, all.value(name));
    return chosen;
}

DBusMenuLayoutItem DBusMenuExporter::layout(int id, QMenu& menu, int depth, const QStringList& names) {
    DBusMenuLayoutItem item{id, propertiesOf(id, names), {}};
    watch(menu);
    // Depth 0 gives the entry alone, and a negative depth gives the whole tree. With depth 1 the
    // children are listed, and each submenu among them comes without its own children.
    if (depth == 0)
        return item;
    for (QAction* action : menu.actions()) {
        const int childId = idOf(action);
        if (QMenu* submenu = action->menu())
            item.children << layout(childId, *submenu, depth < 0 ? depth : depth - 1, names);
        else
            item.children << DBusMenuLayoutItem{childId, propertiesOf(childId, names), {}};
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
    // The update runs on a later pass of the event loop, after the whole rebuild has been seen.
    updatePending_ = true;
    QTimer::singleShot(0, this, [this] {
        updatePending_ = false;
        // Entries of actions that are gone are forgotten, their ids never given again.
        for (auto entry = actions_.begin(); entry != actions_.end();) {
            if (entry->isNull()) {
                // Also drops the action-to-id entry for the dead id, so a new action at the same
                // address gets a fresh id.
                ids_.removeIf([id = entry.key()](const auto& idEntry) { return idEntry.value() == id; });
                entry = actions_.erase(entry);
            } else {
                ++entry;
            }
        }
        // Parent 0 tells the host that the change concerns the menu from the root down.
        emit layoutUpdated(++revision_, 0);
    });
}

bool DBusMenuExporter::known(int id) const {
    // The root is always known; any other id only while its action still exists.
    return id == 0 || actionOf(id) != nullptr;
}

} // namespace corvanelle
