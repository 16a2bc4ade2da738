/*
 * Checks FreedesktopApplication, the org.freedesktop.Application service. After listen it asks for
 * its well-known name and reports through nameRequested whether it got it. Open and Activate calls
 * turn into messageReceived with links or the reopen message, while bad calls get specific D-Bus
 * errors. Further tests cover a second instance, waiting for the request that made the bus start
 * the program, a sender that disconnects at once, and join messages from BusActivation that bring
 * the application onto another bus.
 */
#include "Corvanelle/linux/FreedesktopApplication.h"

#include "Corvanelle/linux/BusActivation.h"
#include "Corvanelle/platform/SingleInstance.h"
#include "tests/app/support/DesktopBus.h"
#include "tests/app/support/EventLoop.h"
#include "tests/support/common/TempDir.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;
using testing::spinUntil;

// Calls the application's interface from another client of the bus and waits for the answer.
QDBusMessage call(QDBusConnection& desktop, const QString& method, const QVariantList& arguments) {
    // Built for the application's id and object path on the standard interface. The reply is
    // awaited through a watcher so the event loop keeps running and the application, in this same
    // process, can answer.
    QDBusMessage message = QDBusMessage::createMethodCall(FreedesktopApplication::applicationId,
                                                          FreedesktopApplication::objectPath,
                                                          "org.freedesktop.Application", method);
    message.setArguments(arguments);
    QDBusPendingCallWatcher answer(desktop.asyncCall(message));
    spinUntil([&] { return answer.isFinished(); });
    return answer.reply();
}

// An application that listens on `connection` and has its answer to the name request; every
// message it takes is kept in `messages`.
struct ListeningApplication {
    // Declared before named, so it already exists when the spy that watches it is built in the
    // initialiser list.
    FreedesktopApplication application;
    QSignalSpy named;
    QStringList messages;

    explicit ListeningApplication(QDBusConnection& connection)
        : application(connection), named(&application, &FreedesktopApplication::nameRequested) {
        QObject::connect(&application, &DesktopActivation::messageReceived,
                         [this](const QString& message) { messages << message; });
        // listen returns at once, but the name answer comes later through nameRequested; the
        // constructor waits for exactly one.
        EXPECT_TRUE(application.listen());
        EXPECT_TRUE(spinUntil([&] { return named.count() == 1; }));
    }
};

TEST(FreedesktopApplication, TakesLinksAndActivationOverTheBusAndNothingElse) {
    testing::DesktopBus bus({"notifications"});
    QDBusConnection appSide = bus.connect("application");
    QDBusConnection desktop = bus.connect("desktop");
    ListeningApplication listening(appSide);
    ASSERT_EQ(listening.named.count(), 1);
    // The signal's first argument is true when the name was obtained.
    EXPECT_TRUE(listening.named.at(0).at(0).toBool());
    QStringList& messages = listening.messages;

    const QString link = "corvanelle://example.org/connect?token=over-the-bus";
    const QVariantMap noData;
    QStringList tooMany;
    // Runs maxLinks + 1 times, one link over the limit.
    for (int i = 0; i <= FreedesktopApplication::maxLinks; ++i)
        tooMany << link;
    struct Case {
        const char* name;
        QString method;
        QVariantList arguments;
        QString error; // empty: answered
        QStringList taken;
    };
    // An empty error means a reply is expected. One bad link rejects the whole call, so even a
    // valid first link is not taken. A bare string instead of a list matches no signature and so
    // gives UnknownMethod, whereas ActivateAction gives NotSupported.
    const Case cases[] = {
        {"a link", "Open", {QStringList{link}, noData}, {}, {link}},
        {"two links, in order",
         "Open",
         {QStringList{link + "1", link + "2"}, noData},
         {},
         {link + "1", link + "2"}},
        {"activation", "Activate", {noData}, {}, {SingleInstance::reopenMessage()}},
        {"no link", "Open", {QStringList{}, noData}, "org.freedesktop.DBus.Error.InvalidArgs", {}},
        {"too many links", "Open", {tooMany, noData}, "org.freedesktop.DBus.Error.InvalidArgs", {}},
        {"an empty link", "Open", {QStringList{""}, noData}, "org.freedesktop.DBus.Error.InvalidArgs", {}},
        {"a link over the size cap",
         "Open",
         {QStringList{link, QString(4097, 'a')}, noData},
         "org.freedesktop.DBus.Error.InvalidArgs",
         {}},
        {"an action",
         "ActivateAction",
         {"quit", QVariantList{}, noData},
         "org.freedesktop.DBus.Error.NotSupported",
         {}},
        {"a link in place of the list",
         "Open",
         {link, noData},
         "org.freedesktop.DBus.Error.UnknownMethod",
         {}},
        {"another method", "Quit", {}, "org.freedesktop.DBus.Error.UnknownMethod", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        const QDBusMessage reply = call(desktop, c.method, c.arguments);
        if (c.error.isEmpty())
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        else
            EXPECT_EQ(reply.errorName(), c.error);
        // Messages are delivered through signals, so the pause lets any late one arrive before
        // checking, including none for rejected calls.
        testing::spinFor(50ms);
        EXPECT_EQ(messages, c.taken);
    }
}

TEST(FreedesktopApplication, ASecondInstanceOnTheBusLeavesTheNameToTheFirst) {
    testing::DesktopBus bus({"notifications"});
    QDBusConnection firstSide = bus.connect("first");
    QDBusConnection secondSide = bus.connect("second");
    QDBusConnection desktop = bus.connect("desktop");
    FreedesktopApplication first(firstSide);
    // Both instances are built before either listens; the first listens first, so it should hold
    // the name.
    FreedesktopApplication second(secondSide);
    QSignalSpy firstNamed(&first, &FreedesktopApplication::nameRequested);
    QSignalSpy secondNamed(&second, &FreedesktopApplication::nameRequested);
    ASSERT_TRUE(first.listen());
    ASSERT_TRUE(spinUntil([&] { return firstNamed.count() == 1; }));
    ASSERT_TRUE(second.listen());
    ASSERT_TRUE(spinUntil([&] { return secondNamed.count() == 1; }));
    EXPECT_TRUE(firstNamed.at(0).at(0).toBool());
    // The second instance is told it did not get the name.
    EXPECT_FALSE(secondNamed.at(0).at(0).toBool());

    QStringList toFirst;
    QStringList toSecond;
    QObject::connect(&first, &DesktopActivation::messageReceived, [&](const QString& m) { toFirst << m; });
    QObject::connect(&second, &DesktopActivation::messageReceived, [&](const QString& m) { toSecond << m; });
    // A call addressed to the name reaches only its owner.
    EXPECT_EQ(call(desktop, "Activate", {QVariantMap{}}).type(), QDBusMessage::ReplyMessage);
    testing::spinFor(50ms);
    EXPECT_EQ(toFirst, QStringList{SingleInstance::reopenMessage()});
    EXPECT_TRUE(toSecond.isEmpty());
}

TEST(FreedesktopApplication, AStartByTheBusWaitsForTheRequestThatStartedIt) {
    testing::DesktopBus bus({"notifications"});
    QDBusConnection appSide = bus.connect("application");
    QDBusConnection desktop = bus.connect("desktop");
    // A start of its own (no starter in the environment) does not wait.
    {
        FreedesktopApplication application(appSide);
        ASSERT_TRUE(application.listen());
        QElapsedTimer waited;
        waited.start();
        // With no starter variables set this returns at once; 4000 ms is well below the 5 s limit.
        application.awaitStartRequest(5s);
        EXPECT_LT(waited.elapsed(), 4000);
    }
    // These variables mark the process as started by the test bus.
    qputenv("DBUS_STARTER_BUS_TYPE", "session");
    qputenv("DBUS_STARTER_ADDRESS", bus.address().toUtf8());
    // A new application is constructed after the variables are set.
    FreedesktopApplication application(appSide);
    QStringList messages;
    QObject::connect(&application, &DesktopActivation::messageReceived,
                     [&](const QString& message) { messages << message; });
    QSignalSpy named(&application, &FreedesktopApplication::nameRequested);
    ASSERT_TRUE(application.listen());
    // The desktop's request, sent as the bus starts the application. The bus holds a request
    // that started a program until the program has the name; here nothing starts it, so the
    // request waits for the name (sent sooner, the bus answers that nobody has the name).
    ASSERT_TRUE(spinUntil([&] { return named.count() == 1; }));
    ASSERT_TRUE(named.at(0).at(0).toBool());
    QDBusMessage open = QDBusMessage::createMethodCall(FreedesktopApplication::applicationId,
                                                       FreedesktopApplication::objectPath,
                                                       "org.freedesktop.Application", "Open");
    open.setArguments({QStringList{"corvanelle://example.org/connect?token=started"}, QVariantMap{}});
    // Sent only after the name is owned, so the bus hands the call to the application.
    QDBusPendingCallWatcher answer(desktop.asyncCall(open));
    // The product waits 2 s; the test waits for the request itself, however busy the machine.
    application.awaitStartRequest(testing::eventLimit);
    // awaitStartRequest returned only after the request was handled, so the link is already taken.
    EXPECT_EQ(messages, QStringList{"corvanelle://example.org/connect?token=started"});
    ASSERT_TRUE(spinUntil([&] { return answer.isFinished(); }));
    EXPECT_EQ(answer.reply().type(), QDBusMessage::ReplyMessage)
        << answer.reply().errorMessage().toStdString();
    EXPECT_FALSE(qEnvironmentVariableIsSet("DBUS_STARTER_BUS_TYPE")) << "not passed on to programs we start";
    EXPECT_FALSE(qEnvironmentVariableIsSet("DBUS_STARTER_ADDRESS"));
}

// An Open call with a single link and empty platform data.
QDBusMessage openCall(const QString& link) {
    QDBusMessage open = QDBusMessage::createMethodCall(FreedesktopApplication::applicationId,
                                                       FreedesktopApplication::objectPath,
                                                       "org.freedesktop.Application", "Open");
    open.setArguments({QStringList{link}, QVariantMap{}});
    return open;
}

// Asks the bus daemon itself whether the application id has an owner; an error reply counts as
// false.
bool nameOwned(QDBusConnection& client) {
    QDBusMessage ask = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner");
    ask << QString::fromLatin1(FreedesktopApplication::applicationId);
    const QDBusMessage answer = client.call(ask);
    return answer.type() == QDBusMessage::ReplyMessage && answer.arguments().value(0).toBool();
}

TEST(FreedesktopApplication, ALinkFromASenderThatLeavesAtOnceArrives) {
    // A launcher that sends Open and ends without waiting for the answer (exo-open, through
    // GLib): once the application has the name, the bus hands the call over on the spot.
    testing::DesktopBus bus({"notifications"});
    QDBusConnection appSide = bus.connect("application");
    ListeningApplication listening(appSide);
    ASSERT_EQ(listening.named.count(), 1);
    QStringList& messages = listening.messages;

    const QString link = "corvanelle://open?link=https%3A%2F%2Fexample.org%2Fs%2Fleaves-at-once";
    {
        // A named connection that sends the call and never waits for the answer.
        QDBusConnection launcher = QDBusConnection::connectToBus(bus.address(), "leaving launcher");
        ASSERT_TRUE(launcher.send(openCall(link)));
    }
    // Removing the connection ends the sender before the application handles its call.
    QDBusConnection::disconnectFromBus("leaving launcher");
    // The link still arrives after its sender has gone.
    EXPECT_TRUE(spinUntil([&] { return messages == QStringList{link}; })) << messages.join(' ').toStdString();
}

TEST(FreedesktopApplication, AStartThatAnotherBusStartedBringsTheApplicationOntoThatBus) {
    // The application serves on one bus (or none); another desktop bus starts a start to deliver
    // a request, and the start hands that bus over: the application takes the name there too.
    testing::DesktopBus home({"notifications"});
    testing::DesktopBus other({"notifications"});
    QDBusConnection appSide = home.connect("application");
    ListeningApplication listening(appSide);
    ASSERT_EQ(listening.named.count(), 1);
    FreedesktopApplication& application = listening.application;
    QSignalSpy& named = listening.named;
    QStringList& messages = listening.messages;

    // Other messages are the application's, not the desktop's.
    const QString link = "corvanelle://open?link=https%3A%2F%2Fexample.org%2Fs%2Fon-the-other-bus";
    // Ordinary messages return false, so they are handled as usual and not taken as start
    // messages.
    for (const QString& message : {SingleInstance::reopenMessage(), link})
        EXPECT_FALSE(application.takeStartMessage(message)) << message.toStdString();

    // A join message carrying the other bus's address; takeStartMessage claims it by returning
    // true.
    const QString join = QString::fromStdString(BusActivation::joinMessage(other.address().toStdString()));
    ASSERT_TRUE(application.takeStartMessage(join));
    QDBusConnection desktop = other.connect("desktop");
    // Polls the other bus until the application owns its name there.
    ASSERT_TRUE(spinUntil([&] { return nameOwned(desktop); }));
    // A second start on the same bus changes nothing.
    EXPECT_TRUE(application.takeStartMessage(join));
    QDBusPendingCallWatcher answer(desktop.asyncCall(openCall(link)));
    ASSERT_TRUE(spinUntil([&] { return answer.isFinished(); }));
    EXPECT_EQ(answer.reply().type(), QDBusMessage::ReplyMessage)
        << answer.reply().errorMessage().toStdString();
    EXPECT_TRUE(spinUntil([&] { return messages == QStringList{link}; })) << messages.join(' ').toStdString();
    // nameRequested is watched only on the first connection; joining the other bus does not emit
    // it again.
    EXPECT_EQ(named.count(), 1) << "the first bus's answer is the only one the application waits for";

    // A bus that cannot be reached: the person's request shows the window, and is said.
    messages.clear();
    testing::TempDir gone;
    // An address that cannot be reached is still claimed, but the application answers it with the
    // reopen message.
    EXPECT_TRUE(application.takeStartMessage(QString::fromStdString(
        BusActivation::joinMessage("unix:path=" + (gone.path() / "no-bus").string()))));
    EXPECT_TRUE(spinUntil([&] { return messages == QStringList{SingleInstance::reopenMessage()}; }))
        << messages.join(' ').toStdString();
}

} // namespace
} // namespace corvanelle
