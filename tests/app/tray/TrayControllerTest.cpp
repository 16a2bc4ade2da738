/*
 * Drives the tray controller over the real model and main window built on an AppModelHarness. One
 * test changes Mail's accounts behind the model and checks that opening the menu refreshes the
 * "Choose account" submenu, that choosing an entry assigns the signature, and that the menu then
 * shows the result. The other runs each menu command on a fresh harness and checks, from a table,
 * which effects follow: syncs started, the window shown, a repair requested, Mail asked to quit,
 * the access poll running, setupDone cleared.
 */
#include "Corvanelle/tray/TrayController.h"

#include "Corvanelle/text/DisplayText.h"
#include "Corvanelle/ui/AppModelWindowSource.h"
#include "Corvanelle/ui/MainWindow.h"
#include "tests/app/support/AppModelHarness.h"
#include "tests/app/support/EventLoop.h"
#include "tests/app/support/Screenshot.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;
using testing::AppModelHarness;
using testing::MailStore;
using testing::spinFor;
using testing::spinUntil;

// The real model, window and tray controller over one harness.
struct Tray {
    // Members are built in this order, which the constructor relies on: the window takes the
    // source and the controller takes the window.
    AppModelWindowSource source;
    MainWindow window;
    TrayController controller;

    explicit Tray(AppModel& model) : source(model), window(source), controller(model, window) {}
    // Dereferences the icon's menu without a check, so the controller must have given the icon
    // one.
    QMenu& menu() const { return *controller.icon().menu(); }
};

QAction* actionNamed(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text() == text || action->text() == isolated(text))
            return action;
    // Null when nothing matches; callers assert on it before use.
    return nullptr;
}

// The menu's item titles, with the bidi isolates around addresses taken out.
QStringList titles(const QMenu* menu) {
    QStringList found;
    // A null menu yields an empty list, so polling can start before the submenu exists.
    if (menu)
        for (const QAction* action : menu->actions())
            found << QString(action->text()).remove(QChar(0x2068)).remove(QChar(0x2069));
    return found;
}

// Opening the menu refreshes the model: an account added in Mail since shows at once under
// "Choose account", and choosing it there assigns the signature to it.
TEST(TrayController, OpeningTheMenuOffersAnAccountAddedInMailAndChoosingItAssignsIt) {
    AppModelHarness h;
    h.local.accountsMap({MailStore::imapAccount("ACCT-BOB", "bob@example.com")});
    AppModel& model = h.buildConnected();
    // With one account and nothing assigned yet, the menu offers "Choose account".
    ASSERT_EQ(model.engine().accountAssignment, AccountAssignment::notFound());
    Tray tray(model);
    const QAction* choose = actionNamed(tray.menu(), "Choose account");
    ASSERT_NE(choose, nullptr);
    EXPECT_EQ(titles(choose->menu()), QStringList{"bob@example.com"});

    // Carol is added to the store after the menu was built; only the refresh on opening can bring
    // her in.
    h.local.accountsMap({MailStore::imapAccount("ACCT-BOB", "bob@example.com"),
                         MailStore::imapAccount("ACCT-CAROL", "carol@example.com")});
    tray.menu().popup(QPoint(40, 40));
    QMenu* accounts = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        // Looked up anew on each poll, so a rebuilt item and its new submenu are found as well.
        const QAction* item = actionNamed(tray.menu(), "Choose account");
        accounts = item ? item->menu() : nullptr;
        return titles(accounts) == QStringList({"bob@example.com", "carol@example.com"});
    })) << titles(accounts).join(", ").toStdString();
    // The pause lets the menus paint before they are grabbed.
    spinFor(200ms);
    testing::saveScreenshot(tray.menu(), QStringLiteral("tray-menu-account-hint"));
    accounts->popup(tray.menu().geometry().topRight());
    spinFor(200ms);
    testing::saveScreenshot(*accounts, QStringLiteral("tray-menu-choose-account"));

    actionNamed(*accounts, "carol@example.com")->trigger();
    // Busy right after the trigger shows the assignment runs asynchronously; the test then waits
    // until it ends.
    EXPECT_TRUE(model.busy());
    ASSERT_TRUE(spinUntil([&] { return !model.busy(); }));
    EXPECT_EQ(model.engine().accountAssignment, AccountAssignment::assigned("carol@example.com"));
    tray.menu().hide();
    // Once assigned, the "Choose account" item goes away and a status line names the account.
    ASSERT_TRUE(spinUntil([&] { return actionNamed(tray.menu(), "Choose account") == nullptr; }));
    EXPECT_TRUE(titles(&tray.menu()).contains(QStringLiteral("Added to carol@example.com.")))
        << titles(&tray.menu()).join(" | ").toStdString();
}

// Each of the menu's commands reaches the model or the window.
TEST(TrayController, EveryCommandReachesTheModelOrTheWindow) {
    using Command = TrayMenuItem::Command;
    using Action = StatusPresentation::Action;
    struct Case {
        const char* name;
        Command command;
        std::optional<Action> action;
        int syncs;        // syncs the command starts
        bool window;      // the main window opens
        bool repair;      // a repair is requested
        bool quitsMail;   // Mail is asked to quit
        bool accessPoll;  // the access poll runs
        bool setupUndone; // setupDone is cleared
    };
    // Each row gives the effects expected for one command; every column not listed stays at zero
    // or false.
    const Case cases[] = {
        {"information line", Command::none, std::nullopt, 0, false, false, false, false, false},
        {"open", Command::openMainWindow, std::nullopt, 0, true, false, false, false, false},
        {"check now", Command::checkNow, std::nullopt, 1, false, false, false, false, false},
        {"retry", Command::statusAction, Action::retry, 1, false, false, false, false, false},
        {"restore", Command::statusAction, Action::restore, 1, false, true, false, false, false},
        {"quit Mail", Command::statusAction, Action::quitMail, 0, false, false, true, false, false},
        {"settings", Command::statusAction, Action::openSettings, 0, true, false, false, true, false},
        {"let us do it", Command::openAccess, std::nullopt, 0, true, false, false, true, false},
        {"set up", Command::statusAction, Action::setup, 0, true, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness per case keeps counts such as syncs and quits starting at zero.
        AppModelHarness h;
        h.storeReadable->store(false);
        // A poll limit well beyond the test keeps a started access poll active when it is checked.
        h.timing.accessPollLimit = 60s;
        h.mailRunning->store(true); // a repair waits for Mail, so its request stays
        AppModel& model = h.build(h.connectedState());
        h.mailControl->running = true;
        // Starting with setup done lets the "set up" row show it being cleared.
        model.setSetupDone(true);
        Tray tray(model);
        TrayMenuItem item;
        item.command = c.command;
        item.action = c.action;

        tray.controller.run(item);
        ASSERT_TRUE(spinUntil([&] { return !model.busy(); }));
        // After the model goes idle, the short spin lets queued effects, such as the window
        // showing, happen before the checks.
        spinFor(100ms);
        EXPECT_EQ(h.syncs(), c.syncs);
        // The window may not exist at all until a command opens it, which counts as not shown.
        EXPECT_EQ(tray.window.window() != nullptr && tray.window.window()->isVisible(), c.window);
        EXPECT_EQ(model.userRequestedRepair(), c.repair);
        EXPECT_EQ(h.mailControl->quits, c.quitsMail ? 1 : 0);
        EXPECT_EQ(model.accessPoll().isActive(), c.accessPoll);
        EXPECT_EQ(model.setupDone(), !c.setupUndone);
    }
}

} // namespace
} // namespace corvanelle
