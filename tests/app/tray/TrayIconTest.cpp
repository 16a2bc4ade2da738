#include "Corvanelle/tray/TrayIcon.h"

#include "tests/app/support/DesktopBus.h"
#include "tests/app/support/EventLoop.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;
using testing::spinUntil;

// One entry of a menu as the desktop reads it (com.canonical.dbusmenu layout).
struct MenuNode {
    int id = 0;
    QVariantMap properties;
    QList<MenuNode> children;
};

MenuNode readNode(const QDBusArgument& argument) {
    MenuNode node;
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        node.children << readNode(child.variant().value<QDBusArgument>());
    }
    argument.endArray();
    argument.endStructure();
    return node;
}

// The tray item in a process of its own, on the test's bus and display.
class TrayProcess {
public:
    TrayProcess(const testing::DesktopBus& bus, const char* status) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        process_.setProcessEnvironment(environment);
        process_.start(CORVANELLE_TRAY_PROBE, {status});
    }
    ~TrayProcess() {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished();
    }
    bool waitForLine(const QString& line) {
        return spinUntil(
            [&] {
                output_ += QString::fromUtf8(process_.readAllStandardOutput());
                return output_.split('\n').contains(line);
            },
            10s);
    }
    QString output() const { return output_; }

private:
    QProcess process_;
    QString output_;
};

bool haveDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

// The bus name the item registered with the tray host; empty when it did not.
QString registeredService(const testing::DesktopBus& bus) {
    const QRegularExpression registered("^watcher: RegisterStatusNotifierItem\\((\\S+)\\) from ");
    QString service;
    spinUntil([&] {
        for (const QString& line : bus.log())
            if (const auto match = registered.match(line); match.hasMatch())
                service = match.captured(1);
        return !service.isEmpty();
    });
    return service;
}

// A tray host on a bus of the test's own, and the item in its process, showing `status`.
struct HostedTray {
    testing::DesktopBus bus{{"watcher"}};
    TrayProcess tray;
    QString service;

    explicit HostedTray(const char* status) : tray(bus, status) {}
    // True once the item shows and has registered with the host (under `service`).
    bool registered() {
        if (!tray.waitForLine("available=1 visible=1"))
            return false;
        service = registeredService(bus);
        return !service.isEmpty();
    }
};

TEST(TrayIcon, RegistersWithTheTrayHostAndServesItsMenuOverDBus) {
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (scripts/with-test-services starts Xvfb)";
    HostedTray hosted("damaged");
    ASSERT_TRUE(hosted.registered()) << hosted.tray.output().toStdString();
    const testing::DesktopBus& bus = hosted.bus;
    TrayProcess& tray = hosted.tray;
    const QString& service = hosted.service;

    QDBusConnection reader = bus.connect("reader");
    QDBusMessage get = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << "org.kde.StatusNotifierItem"
        << "Menu";
    const QDBusMessage menuAnswer = reader.call(get);
    ASSERT_EQ(menuAnswer.type(), QDBusMessage::ReplyMessage) << menuAnswer.errorMessage().toStdString();
    const QString menuPath =
        qvariant_cast<QDBusObjectPath>(menuAnswer.arguments().value(0).value<QDBusVariant>().variant())
            .path();

    QDBusMessage getLayout =
        QDBusMessage::createMethodCall(service, menuPath, "com.canonical.dbusmenu", "GetLayout");
    getLayout << 0 << -1 << QStringList();
    const QDBusMessage layoutAnswer = reader.call(getLayout);
    ASSERT_EQ(layoutAnswer.type(), QDBusMessage::ReplyMessage) << layoutAnswer.errorMessage().toStdString();
    const MenuNode root = readNode(layoutAnswer.arguments().value(1).value<QDBusArgument>());

    QStringList entries;
    int restoreId = -1;
    for (const MenuNode& child : root.children) {
        if (child.properties.value("type").toString() == "separator") {
            entries << "---";
            continue;
        }
        const QString label = child.properties.value("label").toString();
        entries << label + (child.properties.value("enabled", true).toBool() ? "" : " [off]");
        if (label == "Restore signature")
            restoreId = child.id;
    }
    EXPECT_EQ(entries.join('\n').toStdString(),
              QStringList({"Signature was changed [off]", "It was changed or removed in Mail. [off]",
                           "Restore signature", "---", "Open Corvanelle\u2026", "Check now"})
                  .join('\n')
                  .toStdString());

    // Choosing an item through the desktop runs its command.
    QDBusMessage click = QDBusMessage::createMethodCall(service, menuPath, "com.canonical.dbusmenu", "Event");
    click << restoreId << QString("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
    reader.call(click);
    EXPECT_TRUE(tray.waitForLine("chosen Restore signature")) << tray.output().toStdString();
}

// A tray host that sends Activate for a click (the left button): the menu opens, as the
// right button's context menu does.
TEST(TrayIcon, AClickOnTheItemOpensItsMenu) {
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (scripts/with-test-services starts Xvfb)";
    HostedTray hosted("upToDate");
    ASSERT_TRUE(hosted.registered()) << hosted.tray.output().toStdString();

    QDBusConnection host = hosted.bus.connect("host");
    QDBusMessage activate = QDBusMessage::createMethodCall(hosted.service, "/StatusNotifierItem",
                                                           "org.kde.StatusNotifierItem", "Activate");
    activate << 40 << 10;
    const QDBusMessage answer = host.call(activate);
    ASSERT_NE(answer.type(), QDBusMessage::ErrorMessage) << answer.errorMessage().toStdString();
    EXPECT_TRUE(hosted.tray.waitForLine("menu opening")) << hosted.tray.output().toStdString();
}

TEST(TrayIcon, WithoutATrayTheItemIsNotShown) {
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (scripts/with-test-services starts Xvfb)";
    testing::DesktopBus bus({"logind"});
    TrayProcess tray(bus, "upToDate");
    EXPECT_TRUE(tray.waitForLine("available=0 visible=0")) << tray.output().toStdString();
}

} // namespace
} // namespace corvanelle
