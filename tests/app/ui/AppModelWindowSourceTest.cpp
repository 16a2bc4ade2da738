#include "Corvanelle/ui/AppModelWindowSource.h"

#include "Corvanelle/platform/SingleInstance.h"
#include "Corvanelle/ui/ConnectPage.h"
#include "Corvanelle/ui/HelloPage.h"
#include "Corvanelle/ui/MainWindow.h"
#include "Corvanelle/ui/ModelWindowRequests.h"
#include "Corvanelle/ui/SetupFlow.h"
#include "Corvanelle/ui/StatusView.h"
#include "tests/app/support/AppModelHarness.h"
#include "tests/app/support/EventLoop.h"
#include "tests/app/support/Screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using testing::AppModelHarness;
using testing::registerPath;
using testing::spinFor;
using testing::spinUntil;

// The real model, engine and server behind the window: Return pressed twice in the link field
// sends one registration, and the flow follows the connect to the greeting.
TEST(AppModelWindowSource, ReturnTwiceOnTheConnectPageSendsOneRegistration) {
    AppModelHarness h;
    h.scriptRegistration();
    h.server.script("GET", testing::signaturePath, testing::signatureAnswer(testing::payload("c1", 1)));
    h.server.script("POST", testing::reportPath, testing::reportAnswer(true));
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
        AppModelHarness h;
        h.scriptRegistration();
        h.server.script("GET", testing::signaturePath, testing::signatureAnswer(testing::payload("c1", 1)));
        h.server.script("POST", testing::reportPath, testing::reportAnswer(true));
        AppModel& model = connected ? h.build(h.connectedState()) : h.build(std::nullopt, false);
        model.setSetupDone(connected);
        AppModelWindowSource source(model);
        MainWindow main(source);
        followModelRequests(model, main);
        const QString link = QString::fromStdString(h.server.baseURL() + h.personLink());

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

// A start's message: a personal link waits on the connect page; the reopen message and
// anything that is no personal link show the window rather than nothing.
TEST(AppModelWindowSource, EachLaunchMessageShowsTheWindow) {
    AppModelHarness h;
    AppModel& model = h.build();
    const QString link = QString::fromStdString(h.server.baseURL() + h.personLink());
    const QString messages[] = {link, SingleInstance::reopenMessage(), "https://example.com/welcome",
                                "no link at all", ""};
    for (const QString& message : messages) {
        SCOPED_TRACE(message.toStdString());
        AppModelWindowSource source(model);
        MainWindow main(source);
        followModelRequests(model, main);
        handleLaunchMessage(model, main, message);
        ASSERT_TRUE(spinUntil([&] { return main.window() && main.window()->isVisible(); }));
        auto* page = qobject_cast<ConnectPage*>(main.setupFlow()->page());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->linkField()->text(), message == link ? link : QString());
    }
    EXPECT_TRUE(h.requests(registerPath).empty());
}

// A start without a link opens the window unless the computer is connected and set up, and
// decides that from the saved state, not from the model's initial values.
TEST(AppModelWindowSource, AStartWithoutALinkShowsTheWindowUnlessSetUp) {
    for (const bool setUp : {false, true}) {
        SCOPED_TRACE(setUp);
        AppModelHarness h;
        h.settings().setValue("setupDone", setUp);
        h.awaitLoad = false;
        AppModel& model = h.build(h.connectedState());
        AppModelWindowSource source(model);
        MainWindow main(source);
        showStartWindow(model, main);
        ASSERT_TRUE(spinUntil([&] { return model.loaded(); }));
        spinFor(std::chrono::milliseconds(100));
        EXPECT_EQ(main.window() != nullptr, !setUp);
        showStartWindow(model, main); // once loaded, decided at once
        EXPECT_EQ(main.window() != nullptr, !setUp);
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

} // namespace
} // namespace corvanelle
