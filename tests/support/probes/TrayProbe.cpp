// The tray item as a process of its own, so that it talks to the session bus it is given:
//
//   corvanelle-tray-probe STATE [READ_DELAY_MS]
//
// STATE names a row of the tray menu's table, shown as the application does when "Show in
// system tray" is on: "notConnected", "upToDate", "busy" (up to date, a sync running),
// "damaged", "needsAccess", "assigned" (up to date on the user's account), "noAccess" (up to
// date, Mail's accounts unreadable) and "choose" (up to date, an account to choose), each a
// fixed state of the item alone; or "chooseLive": an account to choose on the real model and
// tray controller over a temporary Mail store and the fake server, with the status window open,
// where every open of Mail's account list is held up for READ_DELAY_MS (needs root; "slow
// reads unavailable" otherwise); or "previewLive": the real model, status window and tray
// controller, where a line "publish" on standard input has the server publish a signature with
// new HTML and the model check now, and "new preview in the window" follows once the status
// window holds a new preview for it; or "windowLive": the real model, status window and tray
// controller as the application has them, the status window's "Show in system tray" switch
// following the tray.
//
// Prints "available=<0|1> visible=<0|1>", then "chosen <text>" for every menu item chosen,
// "menu opening" whenever the menu is about to open, "menu shown" and "menu hidden" as its
// popup appears and goes (after "menu shown", "menu at X,Y WxH": where it shows, in global
// coordinates) and "accounts read" after each read of Mail's accounts, until it is terminated.
// A line "hide" on its standard input closes the menu; "pointer X Y" moves the pointer there
// and says "pointer moved"; with a fixed state, "state STATE" shows another one and says "state
// changed". With the status window, "switch checked=<0|1> enabled=<0|1> note=<text>" whenever
// its tray switch or the note beside it changed, and "window saved" after a line "shot NAME"
// saved the window as the screenshot NAME.
#include "Corvanelle/tray/TrayController.h"
#include "Corvanelle/ui/AppModelWindowSource.h"
#include "Corvanelle/ui/MainWindow.h"
#include "Corvanelle/ui/PreviewProcess.h"
#include "Corvanelle/ui/SignatureCard.h"
#include "Corvanelle/ui/StatusView.h"
#include "tests/app/support/AppModelHarness.h"
#include "tests/app/support/Screenshot.h"
#include "tests/support/common/OpenGate.h"
#include "tests/support/display/DisplayCheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>
#include <unistd.h>

using namespace corvanelle;

namespace {

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The fixed states, by name.
std::optional<TrayMenuState> fixedState(const std::string& name) {
    const auto hint = [](const AccountAssignment& assignment, bool accounts) {
        EngineSnapshot engine;
        engine.state.personEmail = "ann@example.com";
        engine.accountAssignment = assignment;
        if (accounts)
            engine.mailAccounts =
                std::vector<MailAccount>{{"bob@example.com", {}}, {"carol@example.com", {}}};
        return AccountHintText::make(engine);
    };
    TrayMenuState state;
    state.connected = true;
    state.status = HelperStatus::upToDate();
    if (name == "notConnected") {
        state.connected = false;
        state.status = HelperStatus::notConnected();
    } else if (name == "busy") {
        state.busy = true;
    } else if (name == "damaged") {
        state.status = HelperStatus::damaged();
    } else if (name == "needsAccess") {
        state.status = HelperStatus::needsFullDiskAccess();
        state.accessFolder = "/home/ann/Library";
    } else if (name == "assigned") {
        state.hint = hint(AccountAssignment::assigned("ann@example.com"), false);
    } else if (name == "noAccess") {
        state.hint = hint(AccountAssignment::noAccess(), false);
    } else if (name == "choose") {
        state.hint = hint(AccountAssignment::notFound(), true);
    } else if (name != "upToDate") {
        return std::nullopt;
    }
    return state;
}

// A line's first word on standard input, and what it does with the words that follow.
using Commands = std::map<QByteArray, std::function<void(const QList<QByteArray>&)>>;

// Reports what the menu does; closes it on "hide" from standard input, and runs `commands`.
void watchMenu(const TrayIcon& tray, Commands commands = {}) {
    QObject::connect(&tray, &TrayIcon::chosen, [](const TrayMenuItem& item) { say("chosen " + item.text); });
    QObject::connect(&tray, &TrayIcon::opening, [] { say("menu opening"); });
    struct ShowWatch : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show) {
                say("menu shown");
                const QRect at = static_cast<QWidget*>(watched)->geometry();
                say(QStringLiteral("menu at %1,%2 %3x%4")
                        .arg(at.x())
                        .arg(at.y())
                        .arg(at.width())
                        .arg(at.height()));
            } else if (event->type() == QEvent::Hide)
                say("menu hidden");
            return QObject::eventFilter(watched, event);
        }
    };
    tray.menu()->installEventFilter(new ShowWatch);
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, tray.menu());
    QObject::connect(input, &QSocketNotifier::activated, [&tray, input, commands = std::move(commands)] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input->setEnabled(false);
            return;
        }
        for (const QByteArray& line : QByteArray(buffer, n).split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.value(0) == "hide")
                tray.menu()->hide();
            else if (words.value(0) == "pointer" && words.size() == 3) {
                QCursor::setPos(words[1].toInt(), words[2].toInt());
                say("pointer moved");
            } else if (const auto command = commands.find(words.value(0)); command != commands.end()) {
                command->second(words.mid(1));
            }
        }
    });
}

int fixed(const TrayMenuState& state) {
    TrayIcon tray;
    tray.update(state);
    watchMenu(tray, {{"state", [&tray](const QList<QByteArray>& words) {
                          if (const auto next = fixedState(words.value(0).toStdString())) {
                              tray.update(*next);
                              say("state changed");
                          }
                      }}});
    tray.setWanted(true);
    say(QStringLiteral("available=%1 visible=%2").arg(tray.available()).arg(tray.isVisible()));
    return QApplication::exec();
}

// Says how the status window's tray switch shows whenever that changes.
void reportTraySwitch(MainWindow& window) {
    auto* poll = new QTimer(window.window());
    QObject::connect(poll, &QTimer::timeout, [&window, last = QString()]() mutable {
        const StatusView* view = window.statusView();
        if (!view)
            return;
        const QString now = QStringLiteral("switch checked=%1 enabled=%2 note=%3")
                                .arg(view->showInMenuBar()->isChecked())
                                .arg(view->showInMenuBar()->isEnabled())
                                .arg(view->trayNote() ? view->trayNote()->text() : QString());
        if (now != last)
            say(last = now);
    });
    poll->start(20);
}

// Runs the tray on the real `model` with the status window open, its signature preview drawn by
// the real helper, both following the model; `commands` gives the menu watch's extra commands.
int withWindowAndTray(AppModel& model, const std::function<Commands(MainWindow&)>& commands = {}) {
    const SeamSlot<QString>::Scope helper(PreviewProcess::helperForTests(),
                                          QStringLiteral(CORVANELLE_PREVIEW_HELPER));
    model.setSetupDone(true);
    AppModelWindowSource source(model);
    MainWindow window(source);
    window.showMainWindow();
    // The window has the focus before the menu is opened, as after a person's click on it.
    if (!QTest::qWaitForWindowActive(window.window()))
        say("window not active");
    TrayController controller(model, window);
    controller.showAvailabilityIn(source);
    Commands all = commands ? commands(window) : Commands{};
    all.emplace("shot", [&window](const QList<QByteArray>& words) {
        testing::saveScreenshot(*window.window(), QString::fromUtf8(words.value(0)));
        say("window saved");
    });
    watchMenu(controller.icon(), std::move(all));
    reportTraySwitch(window);
    model.setShowInMenuBar(true);
    say(QStringLiteral("available=%1 visible=%2")
            .arg(controller.icon().available())
            .arg(controller.icon().isVisible()));
    return QApplication::exec();
}

int live(std::chrono::milliseconds readDelay) {
    testing::AppModelHarness h;
    h.local.accountsMap({testing::MailStore::imapAccount("ACCT-BOB", "bob@example.com")});
    AppModel& model = h.buildConnected();
    if (model.engine().accountAssignment != AccountAssignment::notFound()) {
        std::fprintf(stderr, "no account to choose\n");
        return 1;
    }
    if (!testing::OpenGate::available()) {
        say("slow reads unavailable");
        return 0;
    }
    testing::OpenGate slow(h.local.path("AccountsMap.plist"),
                           [readDelay] { std::this_thread::sleep_for(readDelay); });
    QObject::connect(&model, &AppModel::operationFinished, [](EngineWorker::Operation operation) {
        if (operation == EngineWorker::Operation::readAccounts)
            say("accounts read");
    });
    return withWindowAndTray(model);
}

// Has the server publish a signature with new HTML and the model check now; says "new preview in
// the window" once the status window holds a preview other than the one it held before.
void publishNewSignature(testing::AppModelHarness& h, MainWindow& window) {
    SignaturePayload next = testing::payload("c2", 2);
    next.html = "<p>Ann Example</p><p>Head of Research</p>";
    h.server.rescript("GET", testing::signaturePath, testing::signatureAnswer(next));
    h.server.rescript("POST", testing::reportPath, testing::reportAnswer(true));
    QPointer<SignatureCard> before = window.window()->findChild<SignatureCard*>();
    h.model().checkNow();
    auto* poll = new QTimer(window.window());
    QObject::connect(poll, &QTimer::timeout, [&window, before, poll] {
        for (SignatureCard* card : window.window()->findChildren<SignatureCard*>())
            if (card != before) {
                say("new preview in the window");
                poll->deleteLater();
                return;
            }
    });
    poll->start(20);
}

int previewLive() {
    testing::AppModelHarness h;
    AppModel& model = h.buildConnected();
    return withWindowAndTray(model, [&h](MainWindow& window) {
        return Commands{
            {"publish", [&h, &window](const QList<QByteArray>&) { publishNewSignature(h, window); }}};
    });
}

} // namespace

int main(int argc, char** argv) {
    if (!testing::displayOpens("corvanelle-tray-probe"))
        return 1;
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const std::string name = argc >= 2 ? argv[1] : "";
    if (name == "chooseLive" && argc == 3)
        return live(std::chrono::milliseconds(std::atoi(argv[2])));
    if (name == "previewLive" && argc == 2)
        return previewLive();
    if (name == "windowLive" && argc == 2) {
        testing::AppModelHarness h;
        return withWindowAndTray(h.buildConnected());
    }
    if (const auto state = fixedState(name); state && argc == 2)
        return fixed(*state);
    std::fprintf(stderr, "usage: corvanelle-tray-probe STATE [READ_DELAY_MS]\n");
    return 2;
}
