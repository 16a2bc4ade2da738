#include "Corvanelle/tray/TrayIcon.h"

#include "tests/app/support/DesktopBus.h"
#include "tests/app/support/EventLoop.h"
#include "tests/app/support/Screenshot.h"
#include "tests/app/support/X11TestWindow.h"
#include "tests/support/common/TempDir.h"
#include "tests/support/common/TestFiles.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <algorithm>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;
using testing::spinFor;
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

// The tray item in a process of its own, on the test's bus and display (see the probe for its
// arguments and what it prints).
class TrayProcess {
public:
    TrayProcess(const testing::DesktopBus& bus, const QStringList& arguments,
                const QProcessEnvironment& extra = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        environment.insert("QT_QPA_PLATFORM", "xcb");

        for (const QString& key : extra.keys())
            environment.insert(key, extra.value(key));
        process_.setProcessEnvironment(environment);
        process_.start(CORVANELLE_TRAY_PROBE, arguments);
    }
    ~TrayProcess() {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished();
    }
    bool waitForLine(const QString& line, std::chrono::milliseconds limit = 10s) {
        return waitForCount(line, 1, limit);
    }
    // Waits until `line` has been printed `count` times in all.
    bool waitForCount(const QString& line, qsizetype count, std::chrono::milliseconds limit = 10s) {
        return spinUntil([&] { return this->count(line) >= count; }, limit);
    }
    qsizetype count(const QString& line) {
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        return output_.split('\n').count(line);
    }
    void send(const QByteArray& line) { process_.write(line + '\n'); }
    QString output() const { return output_; }
    QString stderrText() { return QString::fromUtf8(process_.readAllStandardError()); }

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

    explicit HostedTray(const QStringList& arguments, const QProcessEnvironment& extra = {})
        : tray(bus, arguments, extra) {}
    // True once the item shows and has registered with the host (under `service`).
    bool registered(std::chrono::milliseconds limit = 10s) {
        if (!tray.waitForLine("available=1 visible=1", limit))
            return false;
        service = registeredService(bus);
        return !service.isEmpty();
    }
    // The host's Activate: what a click on the item sends.
    void activate() const {
        QDBusConnection host = bus.connect("host");
        QDBusMessage activate = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                               "org.kde.StatusNotifierItem", "Activate");
        activate << 40 << 10;
        const QDBusMessage answer = host.call(activate);
        EXPECT_NE(answer.type(), QDBusMessage::ErrorMessage) << answer.errorMessage().toStdString();
    }
    // Clicks the item and expects its menu to open and to stay open for `open`; closes it again.
    // `whileOpen` runs with the menu open.
    void expectMenuOpens(std::chrono::milliseconds open, const std::function<void()>& whileOpen = {}) {
        const qsizetype shown = tray.count("menu shown");
        const qsizetype hidden = tray.count("menu hidden");
        activate();
        ASSERT_TRUE(tray.waitForCount("menu shown", shown + 1)) << tray.output().toStdString();
        if (whileOpen)
            whileOpen();
        spinFor(open);
        EXPECT_EQ(tray.count("menu hidden"), hidden)
            << "the menu closed by itself\n"
            << tray.stderrText().toStdString() << tray.output().toStdString();
        tray.send("hide");
        ASSERT_TRUE(tray.waitForCount("menu hidden", hidden + 1)) << tray.output().toStdString();
    }
};

// The item's menu as the tray host reads it: where it is, its entries in order ("---" for a
// separator, " [off]" after a disabled entry) and the id of each labelled entry.
struct HostMenu {
    QString path;
    QString entries;
    QMap<QString, int> ids;
};

HostMenu readMenu(const HostedTray& hosted) {
    HostMenu menu;
    QDBusConnection reader = hosted.bus.connect("reader");
    QDBusMessage get = QDBusMessage::createMethodCall(hosted.service, "/StatusNotifierItem",
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << "org.kde.StatusNotifierItem"
        << "Menu";
    const QDBusMessage menuAnswer = reader.call(get);
    EXPECT_EQ(menuAnswer.type(), QDBusMessage::ReplyMessage) << menuAnswer.errorMessage().toStdString();
    menu.path =
        qvariant_cast<QDBusObjectPath>(menuAnswer.arguments().value(0).value<QDBusVariant>().variant())
            .path();

    QDBusMessage getLayout =
        QDBusMessage::createMethodCall(hosted.service, menu.path, "com.canonical.dbusmenu", "GetLayout");
    getLayout << 0 << -1 << QStringList();
    const QDBusMessage layoutAnswer = reader.call(getLayout);
    EXPECT_EQ(layoutAnswer.type(), QDBusMessage::ReplyMessage) << layoutAnswer.errorMessage().toStdString();
    if (layoutAnswer.type() != QDBusMessage::ReplyMessage)
        return menu;
    const MenuNode root = readNode(layoutAnswer.arguments().value(1).value<QDBusArgument>());
    QStringList entries;
    for (const MenuNode& child : root.children) {
        if (child.properties.value("type").toString() == "separator") {
            entries << "---";
            continue;
        }
        const QString label = child.properties.value("label").toString();
        entries << label + (child.properties.value("enabled", true).toBool() ? "" : " [off]");
        menu.ids.insert(label, child.id);
    }
    menu.entries = entries.join('\n');
    return menu;
}

// The host's click on the entry `label` of `menu`.
void click(const HostedTray& hosted, const HostMenu& menu, const QString& label) {
    QDBusMessage click =
        QDBusMessage::createMethodCall(hosted.service, menu.path, "com.canonical.dbusmenu", "Event");
    click << menu.ids.value(label, -1) << QString("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
    hosted.bus.connect("reader").call(click);
}

TEST(TrayIcon, RegistersWithTheTrayHostAndServesItsMenuOverDBus) {
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (scripts/with-test-services starts Xvfb)";
    HostedTray hosted({"damaged"});
    ASSERT_TRUE(hosted.registered()) << hosted.tray.output().toStdString();
    const HostMenu menu = readMenu(hosted);
    EXPECT_EQ(menu.entries.toStdString(),
              QStringList({"Signature was changed [off]", "It was changed or removed in Mail. [off]",
                           "Restore signature", "---", "Open Corvanelle\u2026", "Check now"})
                  .join('\n')
                  .toStdString());

    // Choosing an item through the desktop runs its command.
    click(hosted, menu, "Restore signature");
    EXPECT_TRUE(hosted.tray.waitForLine("chosen Restore signature")) << hosted.tray.output().toStdString();
}

// Counts the menu's LayoutUpdated signals.
class LayoutUpdates : public QObject {
    Q_OBJECT
public:
    int count = 0;
public slots:
    void updated(uint, int) { ++count; }
};

// The menu the host draws follows the item: the host hears that it changed and reads the new
// entries; a click on an entry that has gone since runs nothing.
TEST(TrayIcon, TheHostReadsTheChangedMenuAndAGoneEntryRunsNothing) {
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (scripts/with-test-services starts Xvfb)";
    HostedTray hosted({"damaged"});
    ASSERT_TRUE(hosted.registered()) << hosted.tray.output().toStdString();
    const HostMenu before = readMenu(hosted);
    ASSERT_TRUE(before.ids.contains("Restore signature")) << before.entries.toStdString();
    LayoutUpdates updates;
    QDBusConnection host = hosted.bus.connect("host");
    ASSERT_TRUE(host.connect(hosted.service, before.path, "com.canonical.dbusmenu", "LayoutUpdated", &updates,
                             SLOT(updated(uint, int))));

    hosted.tray.send("state upToDate");
    ASSERT_TRUE(hosted.tray.waitForLine("state changed")) << hosted.tray.output().toStdString();
    EXPECT_TRUE(spinUntil([&] { return updates.count > 0; }));
    const HostMenu after = readMenu(hosted);
    EXPECT_EQ(after.entries.toStdString(),
              QStringList({"Signature up to date [off]", "Your signature is in Apple Mail. [off]", "---",
                           "Open Corvanelle\u2026", "Check now"})
                  .join('\n')
                  .toStdString());

    click(hosted, before, "Restore signature");
    click(hosted, after, "Check now");
    // Choices run in the order of the clicks.
    ASSERT_TRUE(hosted.tray.waitForLine("chosen Check now")) << hosted.tray.output().toStdString();
    EXPECT_FALSE(hosted.tray.output().contains("chosen Restore signature"))
        << hosted.tray.output().toStdString();
}

// A tray host that sends Activate for a click (the left button): the menu opens, as the
// right button's context menu does.
TEST(TrayIcon, AClickOnTheItemOpensItsMenu) {
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (scripts/with-test-services starts Xvfb)";
    HostedTray hosted({"upToDate"});
    ASSERT_TRUE(hosted.registered()) << hosted.tray.output().toStdString();
    hosted.activate();
    EXPECT_TRUE(hosted.tray.waitForLine("menu opening")) << hosted.tray.output().toStdString();
}

// Where the menu showed last, as the probe reports it; empty before it showed.
QRect lastMenuGeometry(const QString& output) {
    const QRegularExpression at("^menu at (-?\\d+),(-?\\d+) (\\d+)x(\\d+)$",
                                QRegularExpression::MultilineOption);
    QRect geometry;
    for (auto match = at.globalMatch(output); match.hasNext();) {
        const auto m = match.next();
        geometry =
            QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    }
    return geometry;
}

// Every request of a tray host for the menu opens it, a real popup on the display, beside the
// panel the host's point is on (a point on the screen's left or top edge is a point too), never
// over it: below a top panel, above a bottom one, right of a left one, left of a right one.
// Without a panel there: from the host's point, kept on the screen where the menu would not fit
// or the point is off every screen; where the host gives no point (0, 0), at the pointer.
TEST(TrayIcon, EveryRequestOfTheHostOpensTheMenuBesideThePanelAtItsPoint) {
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (scripts/with-test-services starts Xvfb)";
    HostedTray hosted({"damaged"});
    ASSERT_TRUE(hosted.registered()) << hosted.tray.output().toStdString();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint pointer(310, 220);
    hosted.tray.send(QStringLiteral("pointer %1 %2").arg(pointer.x()).arg(pointer.y()).toUtf8());
    ASSERT_TRUE(hosted.tray.waitForLine("pointer moved")) << hosted.tray.output().toStdString();
    const QPoint corner = screen.bottomRight() - QPoint(4, 4);
    const QRect top(0, 0, screen.width(), 28);
    const QRect bottom(0, screen.bottom() - 27, screen.width(), 28);
    const QRect left(0, 0, 28, screen.height());
    const QRect right(screen.right() - 27, 0, 28, screen.height());
    // Which corner of the menu must be where.
    enum class Corner { topLeft, bottomLeft, topRight, near };
    struct Case {
        const char* request;
        QPoint given;
        std::optional<QRect> panel;
        Corner corner;
        QPoint at;
    };
    const Case cases[] = {
        {"ContextMenu", {200, 150}, std::nullopt, Corner::topLeft, {200, 150}},
        {"Activate", {260, 90}, std::nullopt, Corner::topLeft, {260, 90}},
        {"SecondaryActivate", {120, 300}, std::nullopt, Corner::topLeft, {120, 300}},
        {"ContextMenu", {0, 0}, std::nullopt, Corner::topLeft, pointer},
        {"ContextMenu", corner, std::nullopt, Corner::near, corner},
        {"ContextMenu", screen.bottomRight() + QPoint(4000, 3000), std::nullopt, Corner::near,
         screen.bottomRight()},
        {"Activate", {400, 12}, top, Corner::topLeft, {400, 28}},
        {"ContextMenu", {500, 0}, top, Corner::topLeft, {500, 28}},
        {"SecondaryActivate",
         {600, screen.bottom() - 10},
         bottom,
         Corner::bottomLeft,
         {600, bottom.top() - 1}},
        {"ContextMenu", {0, 300}, left, Corner::topLeft, {28, 300}},
        {"Activate", {screen.right() - 5, 300}, right, Corner::topRight, {right.left() - 1, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1(%2, %3)%4")
                         .arg(c.request)
                         .arg(c.given.x())
                         .arg(c.given.y())
                         .arg(c.panel ? QStringLiteral(" on a panel") : QString())
                         .toStdString());
        std::optional<testing::X11TestWindow> panel;
        if (c.panel)
            panel.emplace(testing::X11TestWindow::Role::panel, *c.panel);
        TrayProcess& tray = hosted.tray;
        const qsizetype shown = tray.count("menu shown");
        const qsizetype hidden = tray.count("menu hidden");
        QDBusMessage request = QDBusMessage::createMethodCall(hosted.service, "/StatusNotifierItem",
                                                              "org.kde.StatusNotifierItem", c.request);
        request << c.given.x() << c.given.y();
        const QDBusMessage answer = hosted.bus.connect("host").call(request);
        ASSERT_NE(answer.type(), QDBusMessage::ErrorMessage) << answer.errorMessage().toStdString();
        ASSERT_TRUE(tray.waitForCount("menu shown", shown + 1)) << tray.output().toStdString();
        const QRect menu = lastMenuGeometry(tray.output());
        ASSERT_FALSE(menu.isEmpty()) << tray.output().toStdString();
        const std::string where = "menu at " + std::to_string(menu.x()) + "," + std::to_string(menu.y()) +
                                  " " + std::to_string(menu.width()) + "x" + std::to_string(menu.height());
        EXPECT_TRUE(screen.contains(menu)) << where;
        if (c.panel) {
            EXPECT_FALSE(menu.intersects(*c.panel)) << where;
        }
        switch (c.corner) {
        case Corner::topLeft:
            EXPECT_EQ(menu.topLeft(), c.at) << where;
            break;
        case Corner::bottomLeft:
            EXPECT_EQ(menu.bottomLeft(), c.at) << where;
            break;
        case Corner::topRight:
            EXPECT_EQ(menu.topRight(), c.at) << where;
            break;
        case Corner::near: {
            // The corner nearest the point stays by it.
            const QPoint nearest(std::clamp(c.at.x(), menu.left(), menu.right()),
                                 std::clamp(c.at.y(), menu.top(), menu.bottom()));
            EXPECT_LE((nearest - c.at).manhattanLength(), 4) << where;
            break;
        }
        }
        if (c.panel == top) {
            spinFor(100ms);
            testing::saveImage(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                               QStringLiteral("tray-menu-below-a-top-panel"));
        }
        tray.send("hide");
        ASSERT_TRUE(tray.waitForCount("menu hidden", hidden + 1)) << tray.output().toStdString();
    }
}

// The property `name` of the item, as the tray host reads it.
QVariant itemProperty(const HostedTray& hosted, const char* name) {
    QDBusMessage get = QDBusMessage::createMethodCall(hosted.service, "/StatusNotifierItem",
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << "org.kde.StatusNotifierItem" << name;
    const QDBusMessage answer = hosted.bus.connect("reader").call(get);
    return answer.arguments().value(0).value<QDBusVariant>().variant();
}

// Where the package installed the application's icon into the hicolor theme, the item names
// it, so the desktop draws it from the theme; the attention icon has no themed name and goes
// as an image. Without the installed icon the item is an image too.
TEST(TrayIcon, NamesTheInstalledThemedIconWhileNothingNeedsTheUser) {
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (scripts/with-test-services starts Xvfb)";
    testing::TempDir data;
    const auto apps = data.path() / "icons" / "hicolor" / "scalable" / "apps";
    std::filesystem::create_directories(apps);
    testing::writeBytes(data.path() / "icons" / "hicolor" / "index.theme",
                        "[Icon Theme]\nName=Hicolor\nDirectories=scalable/apps\n\n"
                        "[scalable/apps]\nSize=128\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    std::filesystem::copy_file(CORVANELLE_APP_ICON, apps / "app.corvanelle.Corvanelle.svg");
    QProcessEnvironment installed;
    installed.insert("XDG_DATA_DIRS", QString::fromStdString(data.path().string()));
    QProcessEnvironment notInstalled;
    notInstalled.insert("XDG_DATA_DIRS", QString::fromStdString((data.path() / "none").string()));
    struct Case {
        const char* state;
        QProcessEnvironment environment;
        QString iconName;
    };
    const Case cases[] = {
        {"upToDate", installed, "app.corvanelle.Corvanelle"},
        {"damaged", installed, ""},
        {"upToDate", notInstalled, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " " + c.environment.value("XDG_DATA_DIRS").toStdString());
        HostedTray hosted({c.state}, c.environment);
        ASSERT_TRUE(hosted.registered()) << hosted.tray.output().toStdString();
        EXPECT_EQ(itemProperty(hosted, "IconName").toString(), c.iconName);
        if (c.iconName.isEmpty()) {
            const QDBusArgument pixmaps = itemProperty(hosted, "IconPixmap").value<QDBusArgument>();
            EXPECT_EQ(pixmaps.currentType(), QDBusArgument::ArrayType) << "the image goes instead";
        }
    }
}

// A click opens the menu, and it stays open, in every state of the menu's table; also a
// second time, after it was closed.
TEST(TrayIcon, AClickOpensAMenuThatStaysOpenInEveryState) {
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (scripts/with-test-services starts Xvfb)";
    for (const char* state :
         {"notConnected", "upToDate", "busy", "damaged", "needsAccess", "assigned", "noAccess", "choose"}) {
        SCOPED_TRACE(state);
        HostedTray hosted({state});
        ASSERT_TRUE(hosted.registered()) << hosted.tray.output().toStdString();
        hosted.expectMenuOpens(300ms);
        hosted.expectMenuOpens(300ms);
    }
}

// While an account is to be chosen, opening the menu reads Mail's accounts anew (on the real
// model, the read held up here for 1.5 s a time): the menu opens at each click and stays open
// through the read and after it.
TEST(TrayIcon, AClickOpensAMenuThatStaysOpenWhileMailsAccountsAreReadSlowly) {
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (scripts/with-test-services starts Xvfb)";
    HostedTray hosted({"chooseLive", "1500"});
    ASSERT_TRUE(spinUntil([&] {
        return hosted.tray.count("slow reads unavailable") > 0 ||
               hosted.tray.count("available=1 visible=1") > 0;
    })) << hosted.tray.output().toStdString();
    if (hosted.tray.count("slow reads unavailable") > 0)
        GTEST_SKIP() << "holding up a read needs fanotify (root)";
    ASSERT_TRUE(hosted.registered()) << hosted.tray.output().toStdString();
    for (int click = 1; click <= 4; ++click) {
        SCOPED_TRACE(click);
        hosted.expectMenuOpens(300ms, [&] {
            EXPECT_TRUE(hosted.tray.waitForCount("accounts read", click, 20s))
                << hosted.tray.output().toStdString();
            if (click == 1) {
                spinFor(100ms);
                testing::saveImage(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                                   QStringLiteral("tray-menu-click-choose-account"));
            }
        });
    }
}

// While the menu is open a new signature arrives and the status window draws a preview for its
// new HTML: the new card goes into the window, never on the screen as a window of its own,
// which would close the menu.
TEST(TrayIcon, TheMenuStaysOpenWhileTheStatusWindowDrawsANewSignature) {
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (scripts/with-test-services starts Xvfb)";
    HostedTray hosted({"previewLive"});
    ASSERT_TRUE(hosted.registered()) << hosted.tray.output().toStdString();
    hosted.expectMenuOpens(500ms, [&] {
        hosted.tray.send("publish");
        EXPECT_TRUE(hosted.tray.waitForLine("new preview in the window", 20s))
            << hosted.tray.output().toStdString();
        spinFor(300ms);
        testing::saveImage(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                           QStringLiteral("tray-menu-open-over-new-signature"));
    });
}

// A tray host that restarts knows no item: the item registers again with the new watcher,
// under the same name, and serves as before.
TEST(TrayIcon, RegistersAgainWhenTheWatcherRestarts) {
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (scripts/with-test-services starts Xvfb)";
    HostedTray hosted({"upToDate"});
    ASSERT_TRUE(hosted.registered()) << hosted.tray.output().toStdString();
    hosted.bus.control("watcher", "Restart");
    const QString again = QStringLiteral("watcher: RegisterStatusNotifierItem(%1) from ").arg(hosted.service);
    const auto registrations = [&] {
        const QStringList log = hosted.bus.log();
        const qsizetype restart = log.indexOf("watcher: restarted");
        return std::count_if(log.begin() + restart + 1, log.end(),
                             [&](const QString& line) { return line.startsWith(again); });
    };
    EXPECT_TRUE(spinUntil([&] { return registrations() == 1; })) << hosted.bus.log().join('\n').toStdString();
    hosted.activate();
    EXPECT_TRUE(hosted.tray.waitForLine("menu opening")) << hosted.tray.output().toStdString();
}

// The bus's log lines that start with `prefix`, without it.
QStringList logged(const testing::DesktopBus& bus, const QString& prefix) {
    QStringList found;
    for (const QString& line : bus.log())
        if (line.startsWith(prefix))
            found << line.mid(prefix.size());
    return found;
}

// A host that draws the menu itself runs every entry of it, whether it speaks EventGroup (as
// Xfce's panel does) or Event (as LXQt's does): each click runs the entry's command, each
// opening refreshes the model as our own menu's opening does, and QtDBus skipped nothing of the
// interface.
TEST(TrayIcon, AHostDrawingTheMenuRunsEveryEntryByEventGroupAndByEvent) {
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (scripts/with-test-services starts Xvfb)";
    const QString choose = QStringLiteral("Choose account/");
    const std::pair<const char*, QStringList> states[] = {
        {"damaged", {"Restore signature", "Open Corvanelle…", "Check now"}},
        {"notConnected", {"Set up…", "Open Corvanelle…"}},
        {"noAccess", {"Let Corvanelle do it", "Open Corvanelle…", "Check now"}},
        {"choose",
         {choose + "⁨bob@example.com⁩", choose + "⁨carol@example.com⁩", "Open Corvanelle…",
          "Check now"}},
    };
    for (const char* style : {"EventGroup", "Event"}) {
        for (const auto& [state, entries] : states) {
            SCOPED_TRACE(std::string(style) + " " + state);
            HostedTray hosted({state});
            ASSERT_TRUE(hosted.registered()) << hosted.tray.output().toStdString();
            hosted.bus.control("watcher", "RunEveryEntry", {QString::fromLatin1(style)});
            const QString done = QStringLiteral("host: ran every entry by %1").arg(QLatin1String(style));
            ASSERT_TRUE(spinUntil([&] { return hosted.bus.log().contains(done); }))
                << hosted.bus.log().join('\n').toStdString();
            const QString by = QStringLiteral(" by %1").arg(QLatin1String(style));
            QStringList clicked;
            for (const QString& line : logged(hosted.bus, "host: clicked "))
                clicked << line.chopped(by.size());
            EXPECT_EQ(clicked, entries) << hosted.bus.log().join('\n').toStdString();
            EXPECT_EQ(logged(hosted.bus, "host: ").filter(" refused: "), QStringList());
            for (const QString& entry : entries) {
                const QString label = entry.section('/', -1);
                EXPECT_TRUE(hosted.tray.waitForLine("chosen " + label)) << hosted.tray.output().toStdString();
            }
            // Opened once to list the entries and once for each click.
            EXPECT_GE(hosted.tray.count("menu opening"), entries.size() + 1)
                << hosted.tray.output().toStdString();
            EXPECT_FALSE(hosted.tray.stderrText().contains("Skipped method"));
        }
    }
}

// The application runs before the panel: the item registers once the panel's watcher appears,
// and "Show in system tray" turns on with it; a watcher that goes turns the switch off, saying
// why; one that comes back gets the item again.
TEST(TrayIcon, ATrayThatStartsLaterGetsTheItemAndTheSwitchFollowsIt) {
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (scripts/with-test-services starts Xvfb)";
    testing::DesktopBus bus({"watcher"});
    bus.control("watcher", "Stop");
    TrayProcess tray(bus, {"windowLive"});
    const QString off =
        QStringLiteral("switch checked=0 enabled=0 note=No system tray on this desktop right now.");
    const QString on = QStringLiteral("switch checked=1 enabled=1 note=");
    ASSERT_TRUE(tray.waitForLine("available=0 visible=0", 30s)) << tray.output().toStdString();
    ASSERT_TRUE(tray.waitForLine(off, 30s)) << tray.output().toStdString();
    tray.send("shot status-window-no-tray");
    ASSERT_TRUE(tray.waitForLine("window saved")) << tray.output().toStdString();

    const QString registration = QStringLiteral("watcher: RegisterStatusNotifierItem(");
    const auto registrations = [&] { return logged(bus, registration).size(); };
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        bus.control("watcher", "Start");
        EXPECT_TRUE(spinUntil([&] { return registrations() == start; }))
            << bus.log().join('\n').toStdString();
        EXPECT_TRUE(tray.waitForCount(on, start)) << tray.output().toStdString();
        bus.control("watcher", "Stop");
        EXPECT_TRUE(tray.waitForCount(off, start + 1)) << tray.output().toStdString();
    }
    EXPECT_EQ(registrations(), 2);
}

TEST(TrayIcon, WithoutATrayTheItemIsNotShown) {
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display (scripts/with-test-services starts Xvfb)";
    testing::DesktopBus bus({"logind"});
    TrayProcess tray(bus, {"upToDate"});
    EXPECT_TRUE(tray.waitForLine("available=0 visible=0")) << tray.output().toStdString();
}

} // namespace
} // namespace corvanelle

#include "TrayIconTest.moc"
