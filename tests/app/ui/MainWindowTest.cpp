/*
 * Drives MainWindow against a FakeWindowSource. Each test puts a WindowState on the source, calls
 * showMainWindow, and checks which view is up: the SetupFlow with its page, or the StatusView. It
 * also reads what the window asked of the model from the source's call log. Pushing a new state
 * with source.set moves the flow between the connect, hello, access and finish steps, while the
 * tests click buttons and press keys as a user would. The Fixture's shot helper saves a screenshot
 * of each form along the way.
 */
#include "Corvanelle/ui/MainWindow.h"

#include "Corvanelle/ui/AccessPage.h"
#include "Corvanelle/ui/ConnectPage.h"
#include "Corvanelle/ui/FinishPage.h"
#include "Corvanelle/ui/HelloPage.h"
#include "Corvanelle/ui/SetupFlow.h"
#include "Corvanelle/ui/StatusCard.h"
#include "Corvanelle/ui/StatusView.h"
#include "Corvanelle/ui/StepDots.h"
#include "tests/app/support/FakeWindowSource.h"
#include "tests/app/support/Screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using testing::FakeWindowSource;
using testing::spinUntil;

// A main window over a fake source; the state starts as a computer that is not connected.
struct Fixture {
    // Members are built in declaration order, so the source exists before main takes it and
    // outlives it on destruction.
    FakeWindowSource source;
    MainWindow main{source};

    // Overwrites appVersion on whatever state it is given and only stores it as source.current;
    // nothing is shown until a test calls showMainWindow.
    explicit Fixture(WindowState state = {}) {
        state.appVersion = QStringLiteral("1.4.0");
        source.current = state;
    }
    SetupFlow* flow() const { return main.setupFlow(); }
    // Null both when no flow is up (the status view is shown) and when the current page is of
    // another type, so a non-null result also tells which step is showing.
    template <typename Page> Page* page() const {
        return flow() ? qobject_cast<Page*>(flow()->page()) : nullptr;
    }
    void shot(const char* name) { testing::showAndSave(*main.window(), QLatin1String(name)); }
};

// Same state the Fixture builds by default; it exists for tests that need the state value itself.
WindowState notConnected() {
    WindowState state;
    state.appVersion = QStringLiteral("1.4.0");
    return state;
}

TEST(MainWindow, OneWindowCentredOnceClosingKeepsItAndEveryCallStartsTheFlowAfresh) {
    Fixture f(notConnected());
    // The first showMainWindow builds the window; the checks below pin its fixed width, title and
    // the lack of a minimise button.
    f.main.showMainWindow();
    QWidget* window = f.main.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->width(), 460);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Corvanelle"));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    // Moving the window before closing lets the second show prove the window is placed only once
    // and keeps where the user put it.
    const QPoint place(40, 30);
    window->move(place);
    // Opening the paste box and typing puts text into the flow, so the later checks can tell fresh
    // content from kept content.
    f.page<ConnectPage>()->pasteToggle()->click();
    QTest::keyClicks(f.page<ConnectPage>()->linkField(), QStringLiteral("typed"));
    EXPECT_EQ(f.flow()->link(), QStringLiteral("typed"));

    // Closing hides the window but does not delete it, and it does not report setup as done.
    window->close();
    EXPECT_EQ(f.main.window(), window);
    EXPECT_EQ(f.source.count("setupDone"), 0);
    f.main.showMainWindow();
    EXPECT_EQ(f.main.window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), place);
    // Fresh content: the typed link is gone and the box closed again.
    EXPECT_TRUE(f.flow()->link().isEmpty());
    EXPECT_FALSE(f.page<ConnectPage>()->pasteToggle()->isChecked());
    // Each of the two showMainWindow calls asked the model for a refresh.
    EXPECT_EQ(f.source.count("refresh"), 2);
}

TEST(MainWindow, ChoosesStatusWindowOnlyWhenConnectedSetUpAndWithoutALink) {
    // Connected, setup finished and no signature; with no link passed, showMainWindow picks the
    // status view.
    WindowState done = testing::connectedState();
    done.setupDone = true;
    done.engine.state.signature.reset();
    Fixture f(done);
    f.main.showMainWindow();
    ASSERT_NE(f.main.statusView(), nullptr);

    // A new link while connected: the connect page, link in the open box, the replace line.
    f.main.showMainWindow(QStringLiteral("https://signatures.example.com/s/abc"));
    // A link passed in overrides the status view: the connect page opens with the link in the open
    // paste box.
    ASSERT_NE(f.page<ConnectPage>(), nullptr);
    EXPECT_EQ(f.page<ConnectPage>()->linkField()->text(),
              QStringLiteral("https://signatures.example.com/s/abc"));
    EXPECT_TRUE(f.page<ConnectPage>()->pasteToggle()->isChecked());
    // The notice is found by scanning the text of every label in the flow, since the page exposes
    // no accessor for it.
    bool replaces = false;
    for (QLabel* label : f.flow()->findChildren<QLabel*>())
        replaces = replaces || label->text() == "This replaces the current connection on this computer.";
    EXPECT_TRUE(replaces);
    f.shot("setup-connect-prefilled");

    // "Enter link…" on the status card brings back a new flow.
    f.main.showMainWindow();
    ASSERT_NE(f.main.statusView(), nullptr);
    // The status is switched to needsReconnect first, so the card's action button is the one that
    // starts a new connection.
    WindowState reconnect = done;
    reconnect.engine.status = HelperStatus::needsReconnect();
    f.source.set(reconnect);
    f.main.statusView()->statusCard()->actionButton()->click();
    // The click reports setup as not done and replaces the status view with a new flow. The state
    // is still connected with access, so that flow opens straight on the finish step.
    EXPECT_EQ(f.source.calls.last(), QStringLiteral("setupDone false"));
    EXPECT_EQ(f.main.statusView(), nullptr);
    ASSERT_NE(f.flow(), nullptr);
    EXPECT_EQ(f.flow()->step(), SetupStep::finish); // connected, with access
}

TEST(MainWindow, SetupFlowWalksEveryStepWithItsScreenshot) {
    Fixture f(notConnected());
    f.main.showMainWindow();
    ASSERT_NE(f.page<ConnectPage>(), nullptr);
    EXPECT_EQ(f.page<ConnectPage>()->title()->text(), QStringLiteral("Connect this computer"));
    // The step dots are hidden on the connect step and appear from the greeting on.
    EXPECT_FALSE(f.flow()->dots()->isVisibleTo(f.flow()));
    f.shot("setup-connect");

    // Connected from the browser: on to the greeting.
    WindowState connected = testing::connectedState();
    // Connected without full disk access; set pushes the state and the flow moves from connect to
    // hello on its own.
    connected.hasFullDiskAccess = false;
    connected.engine.status = HelperStatus::needsFullDiskAccess();
    connected.accessFolder = QStringLiteral("/home/ann/Library/Mail");
    f.source.set(connected);
    ASSERT_EQ(f.flow()->step(), SetupStep::hello);
    // The label wraps the name in Unicode directional isolate marks, which greetingText alone does
    // not add (see its test).
    EXPECT_EQ(f.page<HelloPage>()->greeting()->text(), QStringLiteral("Hi \u2068Ann\u2069 \U0001F44B"));
    // The dots are counted from zero: hello is 0 here and finish is 2 below.
    EXPECT_EQ(f.flow()->dots()->current(), 0);
    f.shot("setup-hello");

    // Return is Continue; without access the access step follows and starts the poll.
    QTest::keyClick(f.page<HelloPage>()->continueButton(), Qt::Key_Return);
    ASSERT_EQ(f.flow()->step(), SetupStep::access);
    // Entering the access step starts the access poll exactly once.
    EXPECT_EQ(f.source.count("startFullDiskAccessPoll"), 1);
    // With needsFullDiskAccess as the status there is no skip button; a notPublished status does
    // offer one.
    EXPECT_EQ(f.page<AccessPage>()->skipButton(), nullptr); // the status is the missing access
    EXPECT_TRUE(f.page<AccessPage>()->spinnerShown());
    ASSERT_NE(f.page<AccessPage>()->folderLabel(), nullptr);
    EXPECT_EQ(f.page<AccessPage>()->folderLabel()->text(),
              QStringLiteral("Corvanelle needs to be able to read /home/ann/Library/Mail."));
    f.shot("setup-access");

    // Access granted: the last step, Mail has to quit once.
    connected.hasFullDiskAccess = true;
    connected.engine.status = HelperStatus::waitingForMail(PendingWrite::install);
    f.source.set(connected);
    ASSERT_EQ(f.flow()->step(), SetupStep::finish);
    EXPECT_EQ(f.page<FinishPage>()->form(), FinishPage::Form::quitMail);
    EXPECT_EQ(f.flow()->dots()->current(), 2);
    f.shot("setup-finish-quit-mail");
    // Return on the finish page presses its default button, which here asks the model to quit Mail
    // and install.
    QTest::keyClick(f.page<FinishPage>(), Qt::Key_Return);
    EXPECT_EQ(f.source.calls.last(), QStringLiteral("quitMailAndInstall"));

    // The write went in: "All set", and Done ends setup and closes the window.
    connected.engine.status = HelperStatus::upToDate();
    connected.engine.accountAssignment = AccountAssignment::assigned("ann@example.com");
    f.source.set(connected);
    EXPECT_EQ(f.page<FinishPage>()->form(), FinishPage::Form::allSet);
    QStringList texts;
    for (const QLabel* label : f.page<FinishPage>()->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("You won't see Corvanelle again unless something needs you. To check on it, "
                               "open Corvanelle from your desktop's application menu."))
        << texts.join('\n').toStdString();
    f.shot("setup-finish-all-set");
    // Held through a QPointer because main.window() is null at once, but the widget itself is only
    // gone after events are processed, hence the spin below.
    QPointer<QWidget> window = f.main.window();
    QTest::keyClick(f.page<FinishPage>(), Qt::Key_Return);
    EXPECT_EQ(f.source.calls.last(), QStringLiteral("setupDone true"));
    EXPECT_EQ(f.main.window(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return window.isNull(); }));

    // The next call builds a new window with the status window.
    f.main.showMainWindow();
    EXPECT_NE(f.main.statusView(), nullptr);
}

TEST(MainWindow, FinishPageShowsTheStatusCardForProblemsAndItsDoneIgnoresReturn) {
    WindowState state = testing::connectedState();
    // A problem status puts the finish step into its status-card form.
    state.engine.status = HelperStatus::mailNotConfigured();
    Fixture f(state);
    f.main.showMainWindow();
    ASSERT_EQ(f.flow()->step(), SetupStep::finish);
    EXPECT_EQ(f.page<FinishPage>()->form(), FinishPage::Form::statusCard);
    f.shot("setup-finish-status-card");
    // In this form Return sends nothing; only an explicit click on Done ends setup.
    QTest::keyClick(f.page<FinishPage>(), Qt::Key_Return);
    EXPECT_EQ(f.source.count("setupDone"), 0);
    f.page<FinishPage>()->doneButton()->click();
    EXPECT_EQ(f.source.count("setupDone true"), 1);
}

TEST(MainWindow, HelloWithoutNameOrSignatureAndSkippingAccess) {
    WindowState state = testing::connectedState();
    // With no first name, organisation or signature, the greeting drops the name and the
    // organisation line falls back to a general sentence.
    state.firstName.reset();
    state.engine.state.orgName.reset();
    state.engine.state.signature.reset();
    state.engine.status = HelperStatus::notPublished();
    state.hasFullDiskAccess = false;
    Fixture f(state);
    f.main.showMainWindow();
    ASSERT_EQ(f.flow()->step(), SetupStep::hello);
    EXPECT_EQ(f.page<HelloPage>()->greeting()->text(), QStringLiteral("Hi \U0001F44B"));
    EXPECT_EQ(f.page<HelloPage>()->organisation()->text(),
              QStringLiteral("This computer is connected to Corvanelle."));
    f.shot("setup-hello-not-published");
    f.page<HelloPage>()->continueButton()->click();
    // A notPublished status, unlike needsFullDiskAccess, lets the user skip the access step;
    // skipping is recorded and the flow goes on to finish.
    ASSERT_NE(f.page<AccessPage>()->skipButton(), nullptr);
    f.page<AccessPage>()->skipButton()->click();
    EXPECT_TRUE(f.source.calls.contains("fdaSkipped true"));
    EXPECT_EQ(f.flow()->step(), SetupStep::finish);
    EXPECT_EQ(f.page<FinishPage>()->form(), FinishPage::Form::allSet);
}

TEST(MainWindow, ReturnTwiceWhileConnectingStartsOneConnect) {
    Fixture f(notConnected());
    // The model is busy from the start of a connect until the test ends it.
    f.source.onConnect = [&](const QString&) {
        WindowState busy = f.source.current;
        busy.busy = true;
        f.source.set(busy);
    };
    f.main.showMainWindow();
    f.page<ConnectPage>()->pasteToggle()->click();
    QTest::keyClicks(f.page<ConnectPage>()->linkField(), QStringLiteral("https://x.example/s/abc"));
    QTest::keyClick(f.page<ConnectPage>()->linkField(), Qt::Key_Return);
    QTest::keyClick(f.page<ConnectPage>()->linkField(), Qt::Key_Return);
    EXPECT_EQ(f.source.count("connect "), 1);
    // While busy, the connect button is disabled and a busy label is shown.
    EXPECT_FALSE(f.page<ConnectPage>()->connectButton()->isEnabled());
    EXPECT_NE(f.page<ConnectPage>()->busyLabel(), nullptr);
    f.shot("setup-connect-busy");

    // The connect failed: its message, shown literally, and the flow stays.
    WindowState failed = notConnected();
    // The message holds markup and an ampersand, so the label must show them as plain text rather
    // than render them.
    failed.connectError = QStringLiteral("Couldn't connect. <b>Try</b> again & again.");
    f.source.set(failed);
    ASSERT_NE(f.page<ConnectPage>(), nullptr);
    EXPECT_EQ(f.page<ConnectPage>()->errorLabel()->text(), *failed.connectError);
    EXPECT_EQ(f.page<ConnectPage>()->errorLabel()->textFormat(), Qt::PlainText);
    f.shot("setup-connect-error");

    // Blanks only: the button stays off, but Return still asks the model (which refuses).
    QLineEdit* field = f.page<ConnectPage>()->linkField();
    // Whitespace-only input disables the button. onConnect is cleared so this connect leaves the
    // model idle, yet Return still forwards the text and the model is left to refuse it.
    field->clear();
    QTest::keyClicks(field, QStringLiteral(" \t "));
    EXPECT_FALSE(f.page<ConnectPage>()->connectButton()->isEnabled());
    f.source.onConnect = nullptr;
    QTest::keyClick(f.page<ConnectPage>()->linkField(), Qt::Key_Return);
    EXPECT_EQ(f.source.count("connect "), 2);
}

TEST(MainWindow, ASuccessfulConnectMovesOnEvenWhenAlreadyConnected) {
    WindowState connected = testing::connectedState();
    // Already connected with setup finished, so only the link passed to showMainWindow brings up
    // the connect page.
    connected.setupDone = true;
    Fixture f(connected);
    f.source.onConnect = [&](const QString&) {
        WindowState busy = f.source.current;
        busy.busy = true;
        f.source.set(busy);
    };
    f.main.showMainWindow(QStringLiteral("https://x.example/s/new"));
    f.page<ConnectPage>()->connectButton()->click();
    EXPECT_EQ(f.source.calls.last(), QStringLiteral("connect https://x.example/s/new"));
    // While the connect is busy, the flow stays on the connect step.
    EXPECT_EQ(f.flow()->step(), SetupStep::connect);
    // An idle state without an error after a connect counts as success and moves on, even though
    // the connection flags match the earlier state.
    f.source.set(connected); // not busy, no error
    EXPECT_EQ(f.flow()->step(), SetupStep::hello);
    testing::showAndSave(*f.main.window(), QStringLiteral("setup-hello-with-preview"));
}

} // namespace
} // namespace corvanelle
