/*
 * Serves the dbusmenu calls by forwarding each to the exporter and turning its "no such entry"
 * answers into InvalidArgs errors. A method that can fail takes the call's QDBusMessage so that
 * refuse() can answer with an error in place of the slot's return value. The exporter's
 * layoutUpdated is relayed as LayoutUpdated.
 */
#include "Corvanelle/linux/DBusMenuAdaptor.h"

#include "Corvanelle/linux/DBusMenuExporter.h"

#include <QGuiApplication>

namespace corvanelle {

namespace {

QString gone(int id) {
    return QStringLiteral("There is no menu entry %1 any more.").arg(id);
}

const QString allGone = QStringLiteral("None of the menu entries exists any more.");

} // namespace

// The adaptor is a child of the exporter and goes when it does; the tray types are registered
// before any call has to marshal them.
DBusMenuAdaptor::DBusMenuAdaptor(DBusMenuExporter& menu, QDBusConnection bus)
    : QDBusAbstractAdaptor(&menu), menu_(menu), bus_(std::move(bus)) {
    registerTrayDBusTypes();
    connect(&menu_, &DBusMenuExporter::layoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
}

QString DBusMenuAdaptor::textDirection() const {
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                 : QStringLiteral("ltr");
}

uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                const QDBusMessage& message, DBusMenuLayoutItem& layout) {
    if (const auto found = menu_.layout(parentId, recursionDepth, propertyNames))
        layout = *found;
    else
        refuse(message, gone(parentId));
    // The revision is returned even after a refusal, but the delayed reply keeps it from being
    // sent.
    return menu_.revision();
}

QList<DBusMenuItemProperties> DBusMenuAdaptor::GetGroupProperties(const QList<int>& ids,
                                                                  const QStringList& propertyNames) {
    return menu_.properties(ids, propertyNames);
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString& name, const QDBusMessage& message) {
    if (const auto value = menu_.property(id, name))
        return QDBusVariant(*value);
    refuse(message, QStringLiteral("The menu entry %1 has no property %2.").arg(id).arg(name));
    return QDBusVariant(QString());
}

void DBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint,
                            const QDBusMessage& message) {
    if (!menu_.handle(id, eventId))
        refuse(message, gone(id));
}

QList<int> DBusMenuAdaptor::EventGroup(const QList<DBusMenuEvent>& events, const QDBusMessage& message) {
    QList<int> gone;
    for (const DBusMenuEvent& event : events)
        if (!menu_.handle(event.id, event.eventId))
            gone << event.id;
    // An empty group is no error. Otherwise the ids that are gone come back, and only a group made
    // up entirely of gone ids is refused.
    if (!events.isEmpty() && gone.size() == events.size())
        refuse(message, allGone);
    return gone;
}

bool DBusMenuAdaptor::AboutToShow(int id, const QDBusMessage& message) {
    if (!menu_.aboutToShow(id))
        refuse(message, gone(id));
    // The entries change later, if at all, and LayoutUpdated says so then.
    return false;
}

QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int>& ids, const QDBusMessage& message,
                                             QList<int>& idErrors) {
    for (int id : ids)
        if (!menu_.aboutToShow(id))
            idErrors << id;
    if (!ids.isEmpty() && idErrors.size() == ids.size())
        refuse(message, allGone);
    // No entry needs refreshing, so the updates list stays empty; ids that are gone travel in
    // idErrors.
    return {};
}

void DBusMenuAdaptor::refuse(const QDBusMessage& call, const QString& text) {
    // Marking the reply as delayed stops Qt from sending a reply built from the slot's return
    // value; the error reply sent here takes its place.
    call.setDelayedReply(true);
    bus_.send(call.createErrorReply(QDBusError::InvalidArgs, text));
}

} // namespace corvanelle
