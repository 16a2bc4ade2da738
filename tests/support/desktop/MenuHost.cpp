/*
 * Plays a tray host against one item's menu: it asks the item for its menu's object path, reads
 * the layout, and clicks each enabled leaf entry in turn. Host keeps the connection, the item's
 * service, the speaking style and the menu path; run calls open before every click, so each entry
 * is looked up again by its label path in a freshly read layout. Every outgoing call goes through
 * call, which logs any error reply. runEveryMenuEntry registers GroupEvent with the D-Bus type
 * system before the Host runs.
 */
#include "tests/support/desktop/MenuHost.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>
#include <algorithm>

namespace corvanelle::testing {

namespace {

const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");

// An event of EventGroup ((isvu)), written as the host's library writes it.
struct GroupEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

} // namespace
} // namespace corvanelle::testing

namespace corvanelle::testing {
namespace {

// The field order here fixes the wire signature (isvu); the reader below must read in the same
// order.
QDBusArgument& operator<<(QDBusArgument& argument, const GroupEvent& event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, GroupEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

// One entry as the host keeps it: where it is (the labels of the submenus above it), its id,
// and the id of the submenu that holds it (0 for the menu itself).
struct Entry {
    QStringList path;
    int id = 0;
    int parent = 0;
};

// Walks one layout node (id, property map, array of child variants) depth first and keeps only
// leaves that are not the root, not submenus, not separators and not disabled, where a missing
// enabled property counts as enabled. Every node but the root adds its label, so a top-level Quit
// has path [Quit] and Open inside submenu Recent has [Recent, Open].
void collect(const QDBusArgument& argument, const QStringList& above, int parent, bool top,
             QList<Entry>& entries) {
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    const QString label = properties.value(QStringLiteral("label")).toString();
    const QStringList path = top ? above : above + QStringList{label};
    const bool submenu =
        properties.value(QStringLiteral("children-display")).toString() == QLatin1String("submenu");
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        collect(child.variant().value<QDBusArgument>(), path, id, false, entries);
    }
    argument.endArray();
    argument.endStructure();
    const bool separator = properties.value(QStringLiteral("type")).toString() == QLatin1String("separator");
    const bool enabled = properties.value(QStringLiteral("enabled"), true).toBool();
    if (!top && !submenu && !separator && enabled)
        entries << Entry{path, id, parent};
}

class Host {
public:
    Host(QDBusConnection& bus, const QString& service, const QString& style, CallLog& log)
        : bus_(bus), service_(service), style_(style), log_(log) {}

    void run() {
        QDBusMessage get = QDBusMessage::createMethodCall(service_, QStringLiteral("/StatusNotifierItem"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
        const QDBusMessage menu = call(get);
        // The Get reply holds a variant that wraps the menu's object path.
        path_ =
            qvariant_cast<QDBusObjectPath>(menu.arguments().value(0).value<QDBusVariant>().variant()).path();
        // A host built on a D-Bus proxy reads the interface first.
        call(QDBusMessage::createMethodCall(service_, path_,
                                            QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                            QStringLiteral("Introspect")));
        const QList<Entry> first = open();
        // first only names the targets; each is found again by label path, not id, in a fresh
        // layout, and one no longer there is logged as gone.
        for (const Entry& wanted : first) {
            // Each click closed the menu: the host opens it again, and reads it again.
            const QList<Entry> entries = open();
            const auto entry = std::find_if(entries.begin(), entries.end(),
                                            [&](const Entry& e) { return e.path == wanted.path; });
            if (entry == entries.end()) {
                log_.write(QStringLiteral("host: %1 gone").arg(wanted.path.join('/')));
                continue;
            }
            // An entry inside a submenu has its direct parent shown and opened first, as a user
            // hovering it would; only that one level is opened.
            if (entry->parent != 0) {
                aboutToShow(entry->parent);
                event(entry->parent, QStringLiteral("opened"));
            }
            // Only a click answered with a plain reply is logged as clicked; a refusal has already
            // been logged by call.
            if (event(entry->id, QStringLiteral("clicked")))
                log_.write(QStringLiteral("host: clicked %1 by %2").arg(entry->path.join('/'), style_));
            // Closing the root ends each round, so the next open starts from a closed menu.
            event(0, QStringLiteral("closed"));
        }
        log_.write(QStringLiteral("host: ran every entry by %1").arg(style_));
    }

private:
    QDBusMessage call(const QDBusMessage& message) {
        const QDBusMessage answer = bus_.call(message);
        if (answer.type() == QDBusMessage::ErrorMessage)
            log_.write(QStringLiteral("host: %1 refused: %2").arg(message.member(), answer.errorMessage()));
        return answer;
    }

    QDBusMessage menuCall(const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(service_, path_, menuInterface, method);
        message.setArguments(arguments);
        return call(message);
    }

    // Opens the menu: the item hears that it is about to show, then the host reads it.
    QList<Entry> open() {
        aboutToShow(0);
        // Parent 0, depth -1 and no property filter ask for the whole tree; argument 1 of the
        // reply is the root node, argument 0 the revision.
        const QDBusMessage layout = menuCall(QStringLiteral("GetLayout"), {0, -1, QStringList()});
        QList<Entry> entries;
        // On an error reply the list stays empty, which run reports as the entry being gone.
        if (layout.type() == QDBusMessage::ReplyMessage)
            collect(layout.arguments().value(1).value<QDBusArgument>(), {}, 0, true, entries);
        event(0, QStringLiteral("opened"));
        return entries;
    }

    void aboutToShow(int id) {
        if (style_ == QLatin1String("EventGroup"))
            menuCall(QStringLiteral("AboutToShowGroup"), {QVariant::fromValue(QList<int>{id})});
        else
            menuCall(QStringLiteral("AboutToShow"), {id});
    }

    // True only for a plain reply. data is always the integer 0, and the timestamp is whole
    // seconds since the epoch, narrowed to uint.
    bool event(int id, const QString& eventId) {
        const QDBusVariant data(QVariant::fromValue(0));
        const uint timestamp = static_cast<uint>(QDateTime::currentSecsSinceEpoch());
        if (style_ == QLatin1String("EventGroup")) {
            const QList<GroupEvent> events{GroupEvent{id, eventId, data, timestamp}};
            return menuCall(QStringLiteral("EventGroup"), {QVariant::fromValue(events)}).type() ==
                   QDBusMessage::ReplyMessage;
        }
        return menuCall(QStringLiteral("Event"), {id, eventId, QVariant::fromValue(data), timestamp})
                   .type() == QDBusMessage::ReplyMessage;
    }

    QDBusConnection& bus_;
    QString service_;
    QString style_;
    CallLog& log_;
    QString path_;
};

} // namespace

void runEveryMenuEntry(QDBusConnection& bus, const QString& itemService, const QString& style, CallLog& log) {
    // Both the struct and its list are registered so that QVariant::fromValue(events) marshals as
    // a(isvu).
    qDBusRegisterMetaType<GroupEvent>();
    qDBusRegisterMetaType<QList<GroupEvent>>();
    Host(bus, itemService, style, log).run();
}

} // namespace corvanelle::testing
