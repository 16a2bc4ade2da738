#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace corvanelle {

// The records of the tray's D-Bus interfaces (org.kde.StatusNotifierItem and
// com.canonical.dbusmenu) that QtDBus has no type for. Lists of them are spelt out as QList<...>
// wherever QtDBus reads a signature: it knows a type only by the name it was registered under,
// never by an alias.

// An image of the item's icon: width, height and ARGB32 pixels in network byte order (iiay).
struct TrayIconPixmap {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
using TrayIconPixmaps = QList<TrayIconPixmap>;

// The item's tooltip: icon name, icon images, title and description (sa(iiay)ss).
struct TrayToolTip {
    QString iconName;
    TrayIconPixmaps iconPixmaps;
    QString title;
    QString description;
};

// A menu entry with the entries below it ((ia{sv}av), each child a variant of the same).
struct DBusMenuLayoutItem {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};

// A menu entry's properties ((ia{sv})).
struct DBusMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};

// The names of properties an entry no longer has ((ias)).
struct DBusMenuItemKeys {
    int id = 0;
    QStringList names;
};

// One event of a group sent by the host ((isvu)).
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

// Makes the types above known to QtDBus; call before exporting an object that uses them.
void registerTrayDBusTypes();

QDBusArgument& operator<<(QDBusArgument& argument, const TrayIconPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, TrayIconPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const TrayToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, TrayToolTip& toolTip);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys);

} // namespace corvanelle

Q_DECLARE_METATYPE(corvanelle::TrayIconPixmap)
Q_DECLARE_METATYPE(corvanelle::TrayToolTip)
Q_DECLARE_METATYPE(corvanelle::DBusMenuLayoutItem)
Q_DECLARE_METATYPE(corvanelle::DBusMenuItemProperties)
Q_DECLARE_METATYPE(corvanelle::DBusMenuEvent)
Q_DECLARE_METATYPE(corvanelle::DBusMenuItemKeys)
