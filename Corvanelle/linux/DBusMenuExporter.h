#pragma once

#include "Corvanelle/linux/TrayDBusTypes.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QAction;
class QMenu;

namespace corvanelle {

// Offers a QMenu to the desktop as com.canonical.dbusmenu, for a tray host that draws the menu
// itself. Entries carry ids that stay with their action for its life, so an event for an
// entry that has gone since reaches nothing. Choosing an entry triggers its action once the
// call is answered. GUI thread only; `menu` outlives the exporter.
class DBusMenuExporter : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    explicit DBusMenuExporter(QMenu& menu, QObject* parent = nullptr);

    uint version() const { return 3; }
    QString textDirection() const;
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   corvanelle::DBusMenuLayoutItem& layout);
    corvanelle::DBusMenuItemPropertiesList GetGroupProperties(const QList<int>& ids,
                                                              const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const corvanelle::DBusMenuEvents& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    void LayoutUpdated(uint revision, int parent);
    // The host is about to draw the menu.
    void opening();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The menu that entry `id` opens (0: the menu itself); null for none.
    QMenu* menuOf(int id) const;
    QAction* actionOf(int id) const;
    int idOf(QAction* action);
    QVariantMap properties(QAction* action, const QStringList& names) const;
    DBusMenuLayoutItem layout(int id, QMenu& menu, int depth, const QStringList& names);
    void watch(QMenu& menu);
    void changed();
    // Whether `id` names the menu or one of its entries now; false (an error for the host)
    // for an id that is gone.
    bool known(int id) const;
    bool handle(int id, const QString& eventId);

    QMenu& menu_;
    uint revision_ = 1;
    bool updatePending_ = false;
    int nextId_ = 1;
    QHash<QAction*, int> ids_;
    QHash<int, QPointer<QAction>> actions_;
};

} // namespace corvanelle
