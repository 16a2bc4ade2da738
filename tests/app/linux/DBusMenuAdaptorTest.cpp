/*
 * Tests DBusMenuAdaptor, which exports a QMenu as the com.canonical.dbusmenu interface on a
 * private bus. OfferedMenu builds the menu, exporter, adaptor and two connections, and collects
 * warnings while it lives. The first test parses the introspection XML into sorted "kind name
 * types" lines. The others send Event, EventGroup, AboutToShow and AboutToShowGroup as a host
 * would, checking replies, errors and which actions ran or opened the menu. One entry is deleted
 * after its id is read, so its id is stale.
 */
#include "Corvanelle/linux/DBusMenuAdaptor.h"

#include "Corvanelle/linux/DBusMenuExporter.h"
#include "tests/app/support/DesktopBus.h"
#include "tests/app/support/EventLoop.h"

#include <QDBusMessage>
#include <QMenu>
#include <QSignalSpy>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

// Filled by keepWarnings and cleared by each OfferedMenu, so a test can require that nothing was
// warned.
QStringList warnings;

// Debug and info messages are ignored; warnings and worse are kept.
void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg)
        warnings << message;
}

// A menu offered on a bus of its own, and a host's connection to it; in one process, so every
// call waits with the event loop running.
struct OfferedMenu {
    testing::DesktopBus bus{QStringList()};
    QMenu menu;
    QAction* open = menu.addAction(QStringLiteral("Open Corvanelle…"));
    QAction* off = menu.addAction(QStringLiteral("Signature was changed"));
    QAction* gone = menu.addAction(QStringLiteral("Restore signature"));
    // Declared after menu and its actions, so the menu is complete when the exporter is built.
    DBusMenuExporter exporter{menu};
    QDBusConnection item = bus.connect(QStringLiteral("item"));
    QDBusConnection host = bus.connect(QStringLiteral("host"));
    QStringList triggered;
    // The handler is installed when the struct is built; the destructor puts the previous one
    // back.
    QtMessageHandler previous = qInstallMessageHandler(keepWarnings);

    OfferedMenu() {
        warnings.clear();
        off->setEnabled(false);
        // The adaptor is created without being kept; the next line exports the exporter object
        // with its adaptors.
        new DBusMenuAdaptor(exporter, item);
        item.registerObject(QStringLiteral("/MenuBar"), &exporter, QDBusConnection::ExportAdaptors);
        for (QAction* action : {open, off, gone})
            QObject::connect(action, &QAction::triggered, [this, action] { triggered << action->text(); });
    }
    ~OfferedMenu() { qInstallMessageHandler(previous); }

    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments = {}) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(item.baseService(), QStringLiteral("/MenuBar"), interface, method);
        message.setArguments(arguments);
        return host.call(message, QDBus::BlockWithGui);
    }
    QDBusMessage menuCall(const QString& method, const QVariantList& arguments = {}) {
        return call(QStringLiteral("com.canonical.dbusmenu"), method, arguments);
    }
    int idOf(const QString& label) {
        // An empty id list and an empty property list ask for every item with every property; the
        // first item whose label matches wins, and -1 means none did.
        const QDBusMessage answer = menuCall(QStringLiteral("GetGroupProperties"),
                                             {QVariant::fromValue(QList<int>()), QStringList()});
        const auto all = qdbus_cast<QList<DBusMenuItemProperties>>(answer.arguments().value(0));
        for (const DBusMenuItemProperties& entry : all)
            if (entry.properties.value(QStringLiteral("label")).toString() == label)
                return entry.id;
        return -1;
    }
};

// Every method and signal of com.canonical.dbusmenu as hosts call it, with the signature they
// use, and nothing of the exporter's own; QtDBus skips none of them.
TEST(DBusMenuAdaptor, OffersTheWholeInterfaceAndNothingElse) {
    OfferedMenu offered;
    const QDBusMessage answer =
        offered.call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    QStringList interfaces;
    QStringList members;
    QString interface;
    // Each member as "<kind> <name> <in types> -> <out types>" (a signal's types all count as in).
    QString member;
    QStringList in;
    QStringList out;
    // Writes out the member being collected, if any, and resets it for the next one.
    const auto endMember = [&] {
        if (!member.isEmpty())
            members << (member + ' ' + in.join(' ') + (out.isEmpty() ? QString() : " -> " + out.join(' ')))
                           .trimmed();
        member.clear();
        in.clear();
        out.clear();
    };
    QXmlStreamReader xml(answer.arguments().value(0).toString());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString tag = xml.name().toString();
        const auto attribute = [&](const char* name) {
            return xml.attributes().value(QLatin1String(name)).toString();
        };
        if (tag == QLatin1String("interface")) {
            endMember();
            interface = attribute("name");
            interfaces << interface;
        } else if (interface != QLatin1String("com.canonical.dbusmenu")) {
            continue;
        } else if (tag == QLatin1String("method") || tag == QLatin1String("signal")) {
            endMember();
            member = tag + ' ' + attribute("name");
        } else if (tag == QLatin1String("property")) {
            endMember();
            members << "property " + attribute("name") + ' ' + attribute("type");
        } else if (tag == QLatin1String("arg")) {
            (attribute("direction") == QLatin1String("out") && !member.startsWith("signal") ? out : in)
                << attribute("type");
        }
    }
    endMember();
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    interfaces.sort();
    EXPECT_EQ(interfaces, QStringList({"com.canonical.dbusmenu", "org.freedesktop.DBus.Introspectable",
                                       "org.freedesktop.DBus.Peer", "org.freedesktop.DBus.Properties"}));
    // Sorted, so the order in the introspection XML does not matter.
    members.sort();
    EXPECT_EQ(members.join('\n').toStdString(),
              QStringList({
                              "method AboutToShow i -> b",
                              "method AboutToShowGroup ai -> ai ai",
                              "method Event i s v u",
                              "method EventGroup a(isvu) -> ai",
                              "method GetGroupProperties ai as -> a(ia{sv})",
                              "method GetLayout i i as -> u (ia{sv}av)",
                              "method GetProperty i s -> v",
                              "property IconThemePath as",
                              "property Status s",
                              "property TextDirection s",
                              "property Version u",
                              "signal ItemActivationRequested i u",
                              "signal ItemsPropertiesUpdated a(ia{sv}) a(ias)",
                              "signal LayoutUpdated u i",
                          })
                  .join('\n')
                  .toStdString());
    // Any warning, such as one from QtDBus about a member it could not export, fails the test.
    EXPECT_EQ(warnings.join('\n').toStdString(), "");
}

// An entry is run once, whether the host sends Event or EventGroup; a disabled entry never
// runs; an entry that has gone since is an error for the host, in a group only when every event
// of it names one that has gone.
TEST(DBusMenuAdaptor, RunsAnEntryByEventAndByEventGroupAndRefusesOnesThatHaveGone) {
    OfferedMenu offered;
    const int open = offered.idOf(QStringLiteral("Open Corvanelle…"));
    const int off = offered.idOf(QStringLiteral("Signature was changed"));
    const int gone = offered.idOf(QStringLiteral("Restore signature"));
    ASSERT_GT(open, 0);
    // The action's id was read first, so that id now names an entry that no longer exists.
    delete offered.gone;
    const QVariant data = QVariant::fromValue(QDBusVariant(0));
    const auto group = [&](const QList<int>& ids) {
        QList<DBusMenuEvent> events;
        for (int id : ids)
            events << DBusMenuEvent{id, QStringLiteral("clicked"), QDBusVariant(0), 0};
        return offered.menuCall(QStringLiteral("EventGroup"), {QVariant::fromValue(events)});
    };
    struct Case {
        const char* what;
        std::function<QDBusMessage()> send;
        bool refused;
        QList<int> unknown;
        QStringList runs;
    };
    const Case cases[] = {
        {"Event",
         [&] {
             return offered.menuCall("Event", {open, QStringLiteral("clicked"), data, 0u});
         },
         false,
         {},
         {"Open Corvanelle…"}},
        {"EventGroup", [&] { return group({open}); }, false, {}, {"Open Corvanelle…"}},
        {"EventGroup, one gone",
         [&] {
             // A group with one stale id still succeeds; the reply lists that id and the live
             // entry runs.
             return group({gone, open});
         },
         false,
         {gone},
         {"Open Corvanelle…"}},
        {"Event, disabled",
         [&] {
             // The entry is disabled, so the call succeeds but nothing runs.
             return offered.menuCall("Event", {off, QStringLiteral("clicked"), data, 0u});
         },
         false,
         {},
         {}},
        {"Event, opened",
         [&] {
             // An opened event on the root id 0 runs nothing.
             return offered.menuCall("Event", {0, QStringLiteral("opened"), data, 0u});
         },
         false,
         {},
         {}},
        {"Event, gone",
         [&] {
             // A single event on a stale id is refused with an error.
             return offered.menuCall("Event", {gone, QStringLiteral("clicked"), data, 0u});
         },
         true,
         {},
         {}},
        {"EventGroup, all gone", [&] { return group({gone}); }, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        offered.triggered.clear();
        const QDBusMessage answer = c.send();
        EXPECT_EQ(answer.type() == QDBusMessage::ErrorMessage, c.refused)
            << answer.errorMessage().toStdString();
        // Only replies with one argument carry the list of unknown ids; Event replies carry none.
        if (!c.refused && answer.arguments().size() == 1) {
            EXPECT_EQ(qdbus_cast<QList<int>>(answer.arguments().value(0)), c.unknown);
        }
        // The entry runs after the answer, once: its run was queued before the answer was sent.
        testing::spinUntil([&] { return offered.triggered.size() >= c.runs.size(); });
        // One more pass of the event loop gives a second, unwanted run the chance to show up.
        QCoreApplication::processEvents();
        EXPECT_EQ(offered.triggered, c.runs);
    }
}

// A host that draws the menu says so before it shows it, by AboutToShow or AboutToShowGroup;
// either is the menu's opening (the application refreshes then). Ids that have gone come back
// as errors.
TEST(DBusMenuAdaptor, AboutToShowAndAboutToShowGroupOpenTheMenu) {
    OfferedMenu offered;
    const int open = offered.idOf(QStringLiteral("Open Corvanelle…"));
    // Counts how often the exporter treats a call as the menu's opening.
    QSignalSpy opening(&offered.exporter, &DBusMenuExporter::opening);
    struct Case {
        const char* method;
        QVariant ids;
        int openings;
        QList<int> errors;
        bool refused;
    };
    const Case cases[] = {
        {"AboutToShow", 0, 1, {}, false},
        {"AboutToShowGroup", QVariant::fromValue(QList<int>{0}), 1, {}, false},
        {"AboutToShowGroup", QVariant::fromValue(QList<int>{open, 0, 999}), 1, {999}, false},
        {"AboutToShow", open, 0, {}, false},
        {"AboutToShow", 999, 0, {}, true},
        {"AboutToShowGroup", QVariant::fromValue(QList<int>{999}), 0, {999}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.ids.toString().toStdString());
        opening.clear();
        const QDBusMessage answer = offered.menuCall(c.method, {c.ids});
        EXPECT_EQ(answer.type() == QDBusMessage::ErrorMessage, c.refused)
            << answer.errorMessage().toStdString();
        EXPECT_EQ(opening.size(), c.openings);
        if (!c.refused && QLatin1String(c.method) == QLatin1String("AboutToShowGroup")) {
            // The errors are the reply's second list, after the first list of ids.
            EXPECT_EQ(qdbus_cast<QList<int>>(answer.arguments().value(1)), c.errors);
        }
    }
}

} // namespace
} // namespace corvanelle
