#pragma once

#include "Corvanelle/linux/TrayDBusTypes.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <optional>

class QAction;
class QMenu;

namespace corvanelle {

// A QMenu as com.canonical.dbusmenu describes menus, for a tray host that draws the menu itself
// (DBusMenuAdaptor offers it on the bus). Entries carry ids that stay with their action for its
// life, so an event for an entry that has gone since reaches nothing. Choosing an entry triggers
// its action once the call is answered. GUI thread only; `menu` outlives the exporter.
class DBusMenuExporter : public QObject {
    Q_OBJECT
public:
    explicit DBusMenuExporter(QMenu& menu, QObject* parent = nullptr);

    uint revision() const { return revision_; }
    // Entry `id` (0: the menu itself) with the properties `names` (every one for none) and its
    // entries `depth` levels down (-1: all levels); none for an id that is gone.
    std::optional<DBusMenuLayoutItem> layout(int id, int depth, const QStringList& names);
    // The properties `names` of the entries `ids` (every entry for none); ids that are gone are
    // left out.
    QList<DBusMenuItemProperties> properties(const QList<int>& ids, const QStringList& names);
    // One property of entry `id`; none when the entry is gone or has no such property.
    std::optional<QVariant> property(int id, const QString& name) const;
    // The host's event `eventId` ("clicked", "opened", ...) on entry `id`; false for an id that
    // is gone.
    bool handle(int id, const QString& eventId);
    // The host is about to show the entries of `id`; false for an id that is gone.
    bool aboutToShow(int id);

signals:
    // The entries below `parent` changed; the host reads them again.
    void layoutUpdated(uint revision, int parent);
    // The host is about to draw the menu.
    void opening();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The menu that entry `id` opens (0: the menu itself); null for none.
    QMenu* menuOf(int id) const;
    QAction* actionOf(int id) const;
    int idOf(QAction* action);
    QVariantMap propertiesOf(int id, const QStringList& names) const;
    DBusMenuLayoutItem layout(int id, QMenu& menu, int depth, const QStringList& names);
    void watch(QMenu& menu);
    void changed();
    // Whether `id` names the menu or one of its entries now.
    bool known(int id) const;

    QMenu& menu_;
    uint revision_ = 1;
    bool updatePending_ = false;
    int nextId_ = 1;
    QHash<QAction*, int> ids_;
    QHash<int, QPointer<QAction>> actions_;
};

} // namespace corvanelle
