#pragma once

#include "Corvanelle/linux/TrayDBusTypes.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>

namespace corvanelle {

class DBusMenuExporter;

// com.canonical.dbusmenu (version 3) on the object of `menu`, whole, as tray hosts call it:
// LXQt's and Qt's with Event and AboutToShow, libdbusmenu's (Xfce, GNOME) with EventGroup and
// AboutToShowGroup. Only this interface is exported, never the exporter's own signals. An id
// that is gone is an error for the calls that name one id, and for a group whose ids are all
// gone.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    // Answers its calls on `bus`, where the menu's object is registered.
    DBusMenuAdaptor(DBusMenuExporter& menu, QDBusConnection bus);

    uint version() const { return 3; }
    QString textDirection() const;
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   const QDBusMessage& message, corvanelle::DBusMenuLayoutItem& layout);
    QList<corvanelle::DBusMenuItemProperties> GetGroupProperties(const QList<int>& ids,
                                                                 const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name, const QDBusMessage& message);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp,
               const QDBusMessage& message);
    QList<int> EventGroup(const QList<corvanelle::DBusMenuEvent>& events, const QDBusMessage& message);
    bool AboutToShow(int id, const QDBusMessage& message);
    QList<int> AboutToShowGroup(const QList<int>& ids, const QDBusMessage& message, QList<int>& idErrors);

signals:
    void ItemsPropertiesUpdated(const QList<corvanelle::DBusMenuItemProperties>& updatedProps,
                                const QList<corvanelle::DBusMenuItemKeys>& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    // Answers `call` with the error `text` in place of its reply.
    void refuse(const QDBusMessage& call, const QString& text);

    DBusMenuExporter& menu_;
    QDBusConnection bus_;
};

} // namespace corvanelle
