#include "Corvanelle/ui/AppModelWindowSource.h"

#include "Corvanelle/linux/FreedesktopNotifications.h"
#include "Corvanelle/linux/XdgAutostartEntry.h"
#include "Corvanelle/platform/SingleInstance.h"
#include "Corvanelle/platform/StatusNotifier.h"
#include "Corvanelle/ui/ConnectPage.h"
#include "Corvanelle/ui/HelloPage.h"
#include "Corvanelle/ui/MainWindow.h"
#include "Corvanelle/ui/ModelWindowRequests.h"
#include "Corvanelle/ui/SetupFlow.h"
#include "Corvanelle/ui/StatusView.h"
#include "tests/app/support/AppModelHarness.h"
#include "tests/app/support/DesktopBus.h"
#include "tests/app/support/EventLoop.h"
#include "tests/app/support/Screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;
using testing::AppModelHarness;
using testing::registerPath;
using testing::spinFor;
using testing::spinUntil;

// The server's answers to a connect: the registration, the first signature and its report.
void scriptConnect(AppModelHarness& h) {
    h.scriptRegistration();
    h.server.script("GET", testing::signaturePath, testing::signatureAnswer(testing::payload("c1", 1)));
    h.server.script("POST", testing::reportPath, testing::reportAnswer(true));
}

// The main window over the real model, ready for a link to arrive: a new computer, or one
// connected and set up; the server answers a connect.
struct LinkWindow {
    AppModelHarness h;
    AppModel& model;
    AppModelWindowSource source;
    MainWindow main;
    QString link;

    explicit LinkWindow(bool connected)
        : model(prepare(h, connected)), source(model), main(source),
          link(QString::fromStdString(h.server.baseURL() + h.personLink())) {
        followModelRequests(model, main);
    }
    static AppModel& prepare(AppModelHarness& h, bool connected) {
        scriptConnect(h);
        AppModel& model = connected ? h.build(h.connectedState()) : h.build(std::nullopt, false);
        model.setSetupDone(connected);
        return model;
    }
};

// The real model, engine and server behind the window: Return pressed twice in the link field
// sends one registration, and the flow follows the connect to the greeting.
TEST(AppModelWindowSource, ReturnTwiceOnTheConnectPageSendsOneRegistration) {
    AppModelHarness h;
    scriptConnect(h);
    AppModel& model = h.build(std::nullopt, false);
    AppModelWindowSource source(model);
    MainWindow main(source);
    main.showMainWindow();
    ASSERT_NE(main.setupFlow(), nullptr);
    auto* page = qobject_cast<ConnectPage*>(main.setupFlow()->page());
    ASSERT_NE(page, nullptr);
    page->pasteToggle()->click();
    page = qobject_cast<ConnectPage*>(main.setupFlow()->page());
    QTest::keyClicks(page->linkField(), QString::fromStdString(h.server.baseURL() + h.personLink()));
    QTest::keyClick(page->linkField(), Qt::Key_Return);
    QTest::keyClick(page->linkField(), Qt::Key_Return);

    ASSERT_TRUE(spinUntil([&] { return main.setupFlow() && main.setupFlow()->step() == SetupStep::hello; }));
    spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(h.requests(registerPath).size(), 1u);
    EXPECT_FALSE(model.connectError());
    auto* hello = qobject_cast<HelloPage*>(main.setupFlow()->page());
    ASSERT_NE(hello, nullptr);
    EXPECT_TRUE(hello->greeting()->text().startsWith(QStringLiteral("Hi ")));
    testing::showAndSave(*main.window(), QStringLiteral("setup-hello-real-model"));
}

// An opened link fills in the connect page and names its server; only Connect sends it, and a
// connection there is stays until then.
TEST(AppModelWindowSource, AnOpenedLinkWaitsOnTheConnectPageForTheUser) {
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected);
        LinkWindow w(connected);
        AppModelHarness& h = w.h;
        AppModel& model = w.model;
        MainWindow& main = w.main;
        const QString& link = w.link;

        model.handleURL(QStringLiteral("corvanelle://connect?link=") + link);
        ASSERT_TRUE(spinUntil([&] { return main.setupFlow() != nullptr; }));
        auto* page = qobject_cast<ConnectPage*>(main.setupFlow()->page());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->linkField()->text(), link);
        EXPECT_TRUE(page->linkField()->isVisibleTo(page));
        EXPECT_EQ(page->hostLabel()->text(), QStringLiteral("Connects to 127.0.0.1"));
        spinFor(std::chrono::milliseconds(200));
        EXPECT_TRUE(h.requests(registerPath).empty()) << "nothing connects by itself";
        EXPECT_EQ(model.engine().state.isConnected(), connected);
        if (!connected)
            testing::showAndSave(*main.window(), QStringLiteral("setup-connect-opened-link"));

        page->connectButton()->click();
        ASSERT_TRUE(spinUntil([&] { return !h.requests(registerPath).empty() && !model.busy(); }));
        EXPECT_EQ(h.requests(registerPath).size(), 1u);
        EXPECT_TRUE(model.engine().state.isConnected());
    }
}

// A start's message: a personal link waits on the connect page; the reopen message shows the
// window; anything else that is no personal link shows the connect page with that text and
// the message the link field gives for it, never a silent window. Each start sets the page's
// message afresh: one after a start that was no link shows none. Also on a computer that is
// connected and set up.
TEST(AppModelWindowSource, EachLaunchMessageShowsTheWindow) {
    struct Case {
        QString message;
        QString field; // the link field's text
        bool error;    // the not-a-link message shows
    };
    for (const bool setUp : {false, true}) {
        SCOPED_TRACE(setUp);
        AppModelHarness h;
        AppModel& model = setUp ? h.build(h.connectedState()) : h.build();
        model.setSetupDone(setUp);
        const QString link = QString::fromStdString(h.server.baseURL() + h.personLink());
        // Each start without a message of its own follows one that had one.
        const Case cases[] = {
            {"no link at all", "no link at all", true},
            {link, link, false},
            {"https://example.com/welcome", "https://example.com/welcome", true},
            {SingleInstance::reopenMessage(), QString(), false},
            {"corvanelle://connect?link=https%3A%2F%2Fexample.com%2Fs%2Fshort",
             "corvanelle://connect?link=https%3A%2F%2Fexample.com%2Fs%2Fshort", true},
            {"", QString(), false},
            {"corvanelle://connect?link=" + link, link, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.message.toStdString());
            AppModelWindowSource source(model);
            MainWindow main(source);
            followModelRequests(model, main);
            handleLaunchMessage(model, main, c.message);
            ASSERT_TRUE(spinUntil([&] { return main.window() && main.window()->isVisible(); }));
            spinFor(std::chrono::milliseconds(50));
            if (setUp && c.field.isEmpty()) {
                EXPECT_NE(main.statusView(), nullptr) << "a plain reopen shows the status";
                continue;
            }
            ASSERT_NE(main.setupFlow(), nullptr);
            auto* page = qobject_cast<ConnectPage*>(main.setupFlow()->page());
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->linkField()->text(), c.field);
            EXPECT_EQ(page->linkField()->isVisibleTo(page), !c.field.isEmpty());
            ASSERT_EQ(page->errorLabel() != nullptr, c.error);
            if (c.error) {
                EXPECT_TRUE(page->errorLabel()->text().startsWith(
                    QStringLiteral("That doesn't look like your Corvanelle link.")));
                if (c.message == "no link at all" && !setUp)
                    testing::showAndSave(*main.window(), QStringLiteral("setup-connect-start-not-a-link"));
            }
        }
        EXPECT_TRUE(h.requests(registerPath).empty());
        EXPECT_EQ(model.engine().state.isConnected(), setUp) << "a wrong start changes no connection";
    }
}

// The window of a start that was no link stays open when the right link comes: the page then
// shows that link and where it connects to, and no longer the message about the first text.
TEST(AppModelWindowSource, ALinkAfterAStartThatWasNoLinkShowsNoError) {
    LinkWindow w(false);
    handleLaunchMessage(w.model, w.main, QStringLiteral("no link at all"));
    ASSERT_TRUE(spinUntil([&] { return w.main.window() && w.main.window()->isVisible(); }));
    ASSERT_NE(w.main.setupFlow(), nullptr);
    auto* page = qobject_cast<ConnectPage*>(w.main.setupFlow()->page());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->errorLabel(), nullptr);

    handleLaunchMessage(w.model, w.main, w.link);
    ASSERT_TRUE(spinUntil([&] {
        page = w.main.setupFlow() ? qobject_cast<ConnectPage*>(w.main.setupFlow()->page()) : nullptr;
        return page && page->linkField()->text() == w.link;
    }));
    EXPECT_EQ(page->errorLabel(), nullptr);
    EXPECT_FALSE(w.model.connectError());
    EXPECT_EQ(page->hostLabel()->text(), QStringLiteral("Connects to 127.0.0.1"));
    testing::showAndSave(*w.main.window(), QStringLiteral("setup-connect-link-after-not-a-link"));
    EXPECT_TRUE(w.h.requests(registerPath).empty()) << "nothing connects by itself";
}

// A link that arrives, at the first start or later, fills in the connect page with the focus
// in the link field: Return typed into whatever has the focus connects, exactly once.
TEST(AppModelWindowSource, AnArrivingLinkHasTheFocusAndReturnConnectsOnce) {
    for (const bool setUp : {false, true}) {
        SCOPED_TRACE(setUp);
        LinkWindow w(setUp);
        AppModelHarness& h = w.h;
        AppModel& model = w.model;
        MainWindow& main = w.main;
        const QString& link = w.link;
        if (setUp) // later: the status window is open when the link comes
            main.showMainWindow();

        handleLaunchMessage(model, main, link);
        ASSERT_TRUE(spinUntil([&] { return main.window() && main.window()->isVisible(); }));
        // Parallel tests share the display: the window may not get to be the active one, so the
        // focus is read as the window's own focus child, where typed keys go once it is active.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.window()));
        auto* page = qobject_cast<ConnectPage*>(main.setupFlow()->page());
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(spinUntil([&] { return main.window()->focusWidget() == page->linkField(); }))
            << "focus is on "
            << (main.window()->focusWidget() ? main.window()->focusWidget()->metaObject()->className()
                                             : "nothing");
        if (!setUp)
            testing::showAndSave(*main.window(), QStringLiteral("setup-connect-link-focused"));

        QTest::keyClick(main.window()->focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(spinUntil([&] { return !h.requests(registerPath).empty() && !model.busy(); }));
        spinFor(300ms);
        EXPECT_EQ(h.requests(registerPath).size(), 1u);
        EXPECT_FALSE(model.connectError());
        ASSERT_TRUE(
            spinUntil([&] { return main.setupFlow() && main.setupFlow()->step() == SetupStep::hello; }));
    }
}

// Opening "Or paste your link" with the mouse puts the focus in the field: what the user
// types lands there, and Return connects once.
TEST(AppModelWindowSource, TypingAfterOpeningThePasteBoxReachesTheField) {
    AppModelHarness h;
    scriptConnect(h);
    AppModel& model = h.build(std::nullopt, false);
    AppModelWindowSource source(model);
    MainWindow main(source);
    main.showMainWindow();
    // Parallel tests share the display: the window may not get to be the active one, so the
    // focus is read as the window's own focus child, where typed keys go once it is active.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.window()));
    auto* page = qobject_cast<ConnectPage*>(main.setupFlow()->page());
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->pasteToggle(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] {
        page = qobject_cast<ConnectPage*>(main.setupFlow()->page());
        return page && page->linkField()->isVisible() && main.window()->focusWidget() == page->linkField();
    }));

    const QString link = QString::fromStdString(h.server.baseURL() + h.personLink());
    QTest::keyClicks(main.window()->focusWidget(), link);
    EXPECT_EQ(page->linkField()->text(), link);
    QTest::keyClick(main.window()->focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return !h.requests(registerPath).empty() && !model.busy(); }));
    spinFor(300ms);
    EXPECT_EQ(h.requests(registerPath).size(), 1u);
    EXPECT_TRUE(model.engine().state.isConnected());
}

// "Start at login" clicked in the status window: an accepted change stays on; a refused one
// snaps back to the real state, although the model's field never changed.
TEST(AppModelWindowSource, ARefusedLoginChangeSnapsTheSwitchBack) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused);
        testing::TempDir temp;
        AppModelHarness h;
        // A program path with a line break cannot go into a desktop entry: the change fails.
        h.loginItem =
            std::make_unique<XdgAutostartEntry>(temp.path() / "autostart/corvanelle.desktop",
                                                temp.path() / (refused ? "new\nline" : "corvanelle"));
        AppModel& model = h.build(h.connectedState());
        model.setSetupDone(true);
        AppModelWindowSource source(model);
        MainWindow main(source);
        main.showMainWindow();
        ASSERT_NE(main.statusView(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.window()));
        QCheckBox* box = main.statusView()->startAtLogin();
        ASSERT_FALSE(box->isChecked());

        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        spinFor(200ms);
        ASSERT_NE(main.statusView(), nullptr);
        EXPECT_EQ(model.launchAtLogin(), !refused);
        EXPECT_EQ(main.statusView()->startAtLogin()->isChecked(), !refused);
    }
}

// A person's start without a link opens the window, set up or not. The login item's start
// opens it only while the computer is not connected and set up, and decides that from the
// saved state, not from the model's initial values. A login item's start that meets the
// application running shows nothing either.
TEST(AppModelWindowSource, APersonsStartShowsTheWindowTheLoginItemsOnlyUntilSetUp) {
    struct Case {
        QString message;
        bool setUp;
        bool window;
    };
    const Case cases[] = {
        {SingleInstance::reopenMessage(), false, true},
        {SingleInstance::reopenMessage(), true, true},
        {SingleInstance::loginMessage(), false, true},
        {SingleInstance::loginMessage(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString() + (c.setUp ? ", set up" : ", not set up"));
        AppModelHarness h;
        h.settings().setValue("setupDone", c.setUp);
        h.awaitLoad = false;
        AppModel& model = h.build(h.connectedState());
        AppModelWindowSource source(model);
        MainWindow main(source);
        showStartWindow(model, main, c.message);
        ASSERT_TRUE(spinUntil([&] { return model.loaded(); }));
        spinFor(std::chrono::milliseconds(100));
        EXPECT_EQ(main.window() != nullptr, c.window);
        showStartWindow(model, main, c.message); // once loaded, decided at once
        EXPECT_EQ(main.window() != nullptr, c.window);
        if (!c.window) {
            handleLaunchMessage(model, main, SingleInstance::loginMessage());
            EXPECT_EQ(main.window(), nullptr);
        }
    }
}

TEST(AppModelWindowSource, ConnectedAndSetUpShowsTheStatusWindowFromTheModel) {
    AppModelHarness h;
    AppModel& model = h.buildConnected();
    model.setSetupDone(true);
    AppModelWindowSource source(model);
    const WindowState state = source.state();
    EXPECT_TRUE(state.isConnected());
    EXPECT_EQ(state.status(), model.status());
    EXPECT_EQ(state.firstName, model.firstName());
    MainWindow main(source);
    main.showMainWindow();
    ASSERT_NE(main.statusView(), nullptr);
    testing::showAndSave(*main.window(), QStringLiteral("status-real-model"));
    // A change of the model reaches the window.
    model.setSetupDone(false);
    ASSERT_TRUE(spinUntil([&] { return main.setupFlow() != nullptr; }));
}

// "Disconnect…", "Remove signature" while Mail runs: the engine refuses, the "Quit Mail first"
// alert says why, and the computer stays connected.
TEST(AppModelWindowSource, ARefusedDisconnectSaysQuitMailFirst) {
    AppModelHarness h;
    AppModel& model = h.buildConnected();
    model.setSetupDone(true);
    h.mailRunning->store(true);
    AppModelWindowSource source(model);
    MainWindow main(source);
    main.showMainWindow();
    ASSERT_NE(main.statusView(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.window()));

    QStringList alerts;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        alerts << box->text() + " | " + box->informativeText();
        if (box->text() == QStringLiteral("Quit Mail first")) {
            testing::saveScreenshot(*box, QStringLiteral("disconnect-quit-mail-first"));
            box->accept();
            return;
        }
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("Remove signature"))
                QTest::mouseClick(button, Qt::LeftButton);
    });
    answer.start(50);
    QTest::mouseClick(main.statusView()->disconnectButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return alerts.size() >= 2 && !QApplication::activeModalWidget(); }))
        << alerts.join("\n").toStdString();
    answer.stop();
    EXPECT_EQ(alerts.front().toStdString(),
              "Disconnect this computer? | Corvanelle stops updating your signature. You "
              "can keep the signature in Mail or remove it.");
    EXPECT_EQ(alerts.back().toStdString(),
              "Quit Mail first | Corvanelle only changes signatures while Mail is closed.");
    EXPECT_TRUE(model.engine().state.isConnected());
    EXPECT_TRUE(std::filesystem::exists(h.local.path(testing::InstallerHarness::uuid(1) + ".mailsignature")));
}

// A click on the status notification that a sync posted opens the main window (the real
// notifier, on a bus whose notification service is the stand-in).
TEST(AppModelWindowSource, ANotificationClickOpensTheWindow) {
    testing::DesktopBus bus({"notifications"});
    AppModelHarness h;
    h.realNotifier = std::make_unique<StatusNotifier>(
        std::make_unique<FreedesktopNotifications>(bus.connect("app")), h.settings());
    AppModel& model = h.buildConnected();
    model.setSetupDone(true);
    AppModelWindowSource source(model);
    MainWindow main(source);
    followModelRequests(model, main);
    model.start();
    ASSERT_TRUE(spinUntil([&] { return h.syncs() >= 1 && !model.busy(); }));
    EXPECT_EQ(main.window(), nullptr);

    std::filesystem::remove(h.local.path(testing::InstallerHarness::uuid(1) + ".mailsignature"));
    model.sync(false);
    ASSERT_TRUE(spinUntil([&] { return model.status() == HelperStatus::damaged() && !model.busy(); }));
    ASSERT_TRUE(spinUntil([&] { return bus.log().join('\n').contains("Your signature was changed"); }))
        << bus.log().join('\n').toStdString();
    EXPECT_EQ(main.window(), nullptr) << "a notification alone opens nothing";

    bus.control("notifications", "Click", {1u});
    ASSERT_TRUE(spinUntil([&] { return main.window() && main.window()->isVisible(); }));
    EXPECT_NE(main.statusView(), nullptr);
}

} // namespace
} // namespace corvanelle
