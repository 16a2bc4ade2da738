#include "Corvanelle/linux/FreedesktopNotifications.h"

#include "tests/app/support/DesktopBus.h"
#include "tests/app/support/EventLoop.h"

#include <QDBusMessage>
#include <QTimer>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;
using testing::DesktopBus;

// The stand-in's notification calls, in order.
QStringList notificationCalls(const DesktopBus& bus) {
    QStringList calls;
    for (const QString& line : bus.log())
        if (line.startsWith("notifications: ") && line != "notifications: ready")
            calls << line.mid(15);
    return calls;
}

// The Notify call as the stand-in logs it: the application's themed icon, its desktop entry as
// a hint, and its click action.
QString notify(const QString& summary, uint replaces, const QString& answer, const QString& body = "body") {
    return QStringLiteral(
               "Notify(\"Corvanelle\", %1, \"app.corvanelle.Corvanelle\", \"%2\", \"%3\", [default, Open], "
               "{desktop-entry=app.corvanelle.Corvanelle}, -1) -> %4")
        .arg(replaces)
        .arg(summary, body, answer);
}

const QString capabilities = QStringLiteral("GetCapabilities()");

// Shows a notification and waits for the service's answer.
std::optional<bool> showAndWait(NotificationCenter& center, const QString& title) {
    std::optional<bool> answer;
    center.show(title, "body", [&](bool accepted) { answer = accepted; });
    testing::spinUntil([&] { return answer.has_value(); });
    return answer;
}

class FreedesktopNotificationsTest : public ::testing::Test {
protected:
    DesktopBus bus{{"notifications"}};
    FreedesktopNotifications center{bus.connect("app")};
    int clicks = 0;

    void SetUp() override {
        QObject::connect(&center, &NotificationCenter::clicked, [this] { ++clicks; });
    }
};

TEST_F(FreedesktopNotificationsTest, ReplacesOnlyItsOwnNotificationAndWithdrawsIt) {
    EXPECT_EQ(showAndWait(center, "first"), true);
    EXPECT_EQ(showAndWait(center, "second"), true);
    center.withdraw();
    EXPECT_EQ(showAndWait(center, "third"), true);

    // A later run never replaces or closes what this one showed.
    FreedesktopNotifications nextRun(bus.connect("next run"));
    nextRun.withdraw();
    EXPECT_EQ(showAndWait(nextRun, "fourth"), true);

    EXPECT_EQ(
        notificationCalls(bus),
        (QStringList{capabilities, notify("first", 0, "1"), notify("second", 1, "1"), "CloseNotification(1)",
                     notify("third", 0, "2"), capabilities, notify("fourth", 0, "3")}));
}

// The service's capabilities are asked once, before the first notification; only a service
// that reads markup in the body gets the body's text escaped, so a folder's name shows as it is.
// The title is plain text for every service: it goes as it is, with the apostrophes of the
// product's titles and an "&".
TEST(FreedesktopNotificationsMarkup, EscapesTheBodyOnlyForAServiceThatReadsMarkup) {
    const QString body = QStringLiteral("The folder \"R&D <old>\" isn't readable.");
    struct Case {
        QStringList capabilities;
        QString sent;
    };
    const Case cases[] = {
        {{"actions", "body"}, body},
        {{"actions", "body", "body-markup"},
         QStringLiteral("The folder &quot;R&amp;D &lt;old&gt;&quot; isn&apos;t readable.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capabilities.join(", ").toStdString());
        DesktopBus bus{{"notifications"}};
        bus.control("notifications", "SetCapabilities", {c.capabilities});
        FreedesktopNotifications center(bus.connect("app"));
        const QString titles[] = {QStringLiteral("Your signature couldn't be updated"),
                                  QStringLiteral("R&D's <Mail> isn't set up yet")};
        for (const QString& title : titles) {
            std::optional<bool> answer;
            center.show(title, body, [&](bool accepted) { answer = accepted; });
            ASSERT_TRUE(testing::spinUntil([&] { return answer.has_value(); }));
            EXPECT_EQ(answer, true);
        }
        // As text, so that a failure shows the calls.
        EXPECT_EQ(
            notificationCalls(bus).join('\n').toStdString(),
            QStringList({capabilities, notify(titles[0], 0, "1", c.sent), notify(titles[1], 1, "1", c.sent)})
                .join('\n')
                .toStdString());
    }
}

TEST_F(FreedesktopNotificationsTest, BelievesOnlyTheServiceAboutItsOwnIds) {
    ASSERT_EQ(showAndWait(center, "ours"), true); // id 1

    // Another client on the bus sends a look-alike click for our id.
    QDBusMessage spoof = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                    "org.freedesktop.Notifications", "ActionInvoked");
    spoof << 1u << QStringLiteral("default");
    ASSERT_TRUE(bus.connect("spoofer").send(spoof));
    // The service itself, for an id it never gave us.
    bus.control("notifications", "Click", {42u});
    // An earlier run's id, clicked while a later run listens.
    FreedesktopNotifications nextRun(bus.connect("next run"));
    int nextRunClicks = 0;
    QObject::connect(&nextRun, &NotificationCenter::clicked, [&] { ++nextRunClicks; });

    bus.control("notifications", "Click", {1u});
    EXPECT_TRUE(testing::spinUntil([&] { return clicks > 0; }));
    testing::spinFor(200ms); // time for anything else to arrive
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(nextRunClicks, 0);

    // Once closed, our id is ours no more.
    center.withdraw();
    testing::spinUntil([&] { return notificationCalls(bus).contains("CloseNotification(1)"); });
    testing::spinFor(100ms);
    bus.control("notifications", "Click", {1u});
    testing::spinFor(200ms);
    EXPECT_EQ(clicks, 1);
}

// The click can come before the answer that gives its id: from a service that answers late, or
// when our thread is held up while both arrive. It counts once the answer is in.
TEST_F(FreedesktopNotificationsTest, AClickThatComesBeforeItsIdCounts) {
    bus.control("notifications", "SetClickFirst", {true});
    ASSERT_EQ(showAndWait(center, "clicked at once"), true);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(notificationCalls(bus), (QStringList{capabilities, notify("clicked at once", 0, "1"),
                                                   "ActionInvoked(1, \"default\")"}));
}

TEST_F(FreedesktopNotificationsTest, AStalledServiceHoldsNothingUp) {
    bus.control("notifications", "SetSilent", {true});
    std::optional<bool> answer;
    center.show("stalled", "body", [&](bool accepted) { answer = accepted; });
    ASSERT_TRUE(testing::spinUntil([&] { return notificationCalls(bus).size() >= 2; }));
    center.withdraw();
    bool timerRan = false;
    QTimer::singleShot(50ms, [&] { timerRan = true; });
    EXPECT_TRUE(testing::spinUntil([&] { return timerRan; })) << "the event loop went on";
    testing::spinFor(100ms);
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_EQ(notificationCalls(bus), (QStringList{capabilities, notify("stalled", 0, "no answer")}))
        << "the withdrawal waits for the answer";
}

// A withdrawal that comes while the capabilities are still being asked drops the notification
// before it is sent: none stands afterwards.
TEST_F(FreedesktopNotificationsTest, AWithdrawalBeforeTheNotificationIsSentDropsIt) {
    std::optional<bool> answer;
    center.show("dropped", "body", [&](bool accepted) { answer = accepted; });
    center.withdraw();
    ASSERT_TRUE(testing::spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, false);
    testing::spinFor(200ms);
    EXPECT_EQ(notificationCalls(bus), QStringList{capabilities});
}

TEST(FreedesktopNotificationsWithoutService, AnswersNoAtOnce) {
    DesktopBus bus{{"notifications"}};
    bus.control("notifications", "SetPresent", {false});
    FreedesktopNotifications center(bus.connect("app"));
    EXPECT_EQ(showAndWait(center, "nobody there"), false);
    center.withdraw(); // nothing to take back

    FreedesktopNotifications noBus(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "no bus"));
    EXPECT_EQ(showAndWait(noBus, "no bus"), false);
    QDBusConnection::disconnectFromBus("no bus");
    EXPECT_TRUE(notificationCalls(bus).isEmpty());
}

} // namespace
} // namespace corvanelle
