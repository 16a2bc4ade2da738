#include "Corvanelle/ui/AppModelWindowSource.h"

#include "Corvanelle/ui/ConnectPage.h"
#include "Corvanelle/ui/HelloPage.h"
#include "Corvanelle/ui/MainWindow.h"
#include "Corvanelle/ui/SetupFlow.h"
#include "Corvanelle/ui/StatusView.h"
#include "tests/app/support/AppModelHarness.h"
#include "tests/app/support/EventLoop.h"
#include "tests/app/support/Screenshot.h"

#include <QLabel>
#include <QLineEdit>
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
