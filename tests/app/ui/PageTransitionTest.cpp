#include "Corvanelle/ui/PageTransition.h"

#include "Corvanelle/ui/AccessPage.h"
#include "Corvanelle/ui/HelloPage.h"
#include "Corvanelle/ui/MainWindow.h"
#include "Corvanelle/ui/SetupFlow.h"
#include "tests/app/support/FakeWindowSource.h"
#include "tests/app/support/Screenshot.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;

PageTransition* transitionOf(QWidget* page) {
    return page ? qobject_cast<PageTransition*>(page->graphicsEffect()) : nullptr;
}

TEST(PageTransition, AStepChangeSlidesAndFadesTheNewPageInAndARedrawDoesNot) {
    // The test program switches transitions off for every other test; this one plays a slow one,
    // so that a busy machine still shows it midway.
    const SeamSlot<std::optional<std::chrono::milliseconds>>::Scope slow(PageTransition::durationForTests(),
                                                                         3s);
    testing::FakeWindowSource source;
    WindowState state = testing::connectedState();
    state.hasFullDiskAccess = false;
    source.current = state;
    MainWindow main(source);
    main.showMainWindow();
    SetupFlow* flow = main.setupFlow();
    ASSERT_EQ(flow->step(), SetupStep::hello);
    testing::spinFor(50ms);
    EXPECT_EQ(transitionOf(flow->page()), nullptr) << "the first page is simply there";

    // A user's click on Continue: the access page comes in from the right.
    auto* hello = qobject_cast<HelloPage*>(flow->page());
    ASSERT_NE(hello, nullptr);
    QTest::mouseClick(hello->continueButton(), Qt::LeftButton);
    ASSERT_NE(qobject_cast<AccessPage*>(flow->page()), nullptr);
    const QPointer<PageTransition> transition = transitionOf(flow->page());
    ASSERT_NE(transition, nullptr);
    // The limit only decides when to give up; the effect goes once it has arrived.
    ASSERT_TRUE(testing::spinUntil([&] { return !transition || transition->progress() > 0.1; }));
    ASSERT_NE(transition, nullptr) << "the machine stood still for the whole slide";
    EXPECT_GT(transition->progress(), 0.0);
    EXPECT_LT(transition->progress(), 1.0);
    // What the display shows, not a fresh paint of the widget: the effect draws on screen.
    testing::saveScreenGrab(*main.window(), QStringLiteral("setup-page-transition-midway"));

    // A new state for the same step draws the page again in place.
    testing::spinUntil([&] { return transitionOf(flow->page()) == nullptr; });
    EXPECT_EQ(transitionOf(flow->page()), nullptr) << "the effect leaves the page once it has arrived";
    flow->show(state);
    EXPECT_EQ(transitionOf(flow->page()), nullptr);
    testing::saveScreenshot(*main.window(), QStringLiteral("setup-page-transition-arrived"));
}

} // namespace
} // namespace corvanelle
