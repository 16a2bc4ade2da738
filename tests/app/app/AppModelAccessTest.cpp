#include "Corvanelle/app/AppModel.h"
#include "Corvanelle/linux/FileManagerFolderOpener.h"
#include "Corvanelle/linux/FreedesktopNotifications.h"
#include "Corvanelle/platform/StatusNotifier.h"
#include "Corvanelle/tray/TrayController.h"
#include "Corvanelle/ui/AccessPage.h"
#include "Corvanelle/ui/AppModelWindowSource.h"
#include "Corvanelle/ui/HelloPage.h"
#include "Corvanelle/ui/MainWindow.h"
#include "Corvanelle/ui/SetupFlow.h"
#include "Corvanelle/ui/StatusCard.h"
#include "Corvanelle/ui/StatusView.h"
#include "tests/app/support/AppModelHarness.h"
#include "tests/app/support/DesktopBus.h"
#include "tests/app/support/Screenshot.h"
#include "tests/support/common/Unprivileged.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

namespace fs = std::filesystem;
using testing::spinUntil;

// Mail's folder closed to the user, with the real engine, store, windows, tray menu and
// notifications: every place that tells of it names the folder, and its button has the file
// manager (the stand-in on the test bus) show the folder that holds it.
class AppModelAccess : public ::testing::Test {
protected:
    testing::DesktopBus bus{{"filemanager", "notifications"}};
    testing::AppModelHarness h;
    // Mail's folder under the harness's home; its parent, Library, is the folder the file manager
    // is asked to show.
    fs::path mailFolder = h.installer.mail.home() / "Library" / "Mail";
    // Declared after the harness: the rights come back before its folders are removed.
    std::optional<testing::FileRightsDropped> unprivileged;
    std::unique_ptr<AppModelWindowSource> source;
    std::unique_ptr<MainWindow> main;

    // Connects with Mail's folder closed: the first sync finds no access. Then setup is done
    // or not; `notifications` posts through the stand-in daemon.
    AppModel& build(bool setupDone, bool notifications = false) {
        h.realAccess = true;
        // Sets a 60-second limit on the access poll, which leaves room for the waits in the tests
        // below.
        h.timing.accessPollLimit = std::chrono::seconds(60);
        h.folderOpener = std::make_unique<FileManagerFolderOpener>(bus.connect("app"), [](const QUrl&) {});
        if (notifications)
            h.realNotifier = std::make_unique<StatusNotifier>(
                std::make_unique<FreedesktopNotifications>(bus.connect("notify")), h.settings());
        // The folder is closed first and the rights are dropped after it; without dropping them, a
        // test run as root could still read the folder.
        fs::permissions(mailFolder, fs::perms::none);
        unprivileged.emplace();
        // The first sync finds the folder unreadable, so the model must already report that full
        // disk access is needed.
        AppModel& model = h.buildConnected();
        EXPECT_EQ(model.status(), HelperStatus::needsFullDiskAccess());
        EXPECT_FALSE(model.hasFullDiskAccess());
        model.setSetupDone(setupDone); // a connect starts the setup afresh
        source = std::make_unique<AppModelWindowSource>(model);
        main = std::make_unique<MainWindow>(*source);
        return model;
    }

    // The main window goes first because it is built over the source, and the source over the
    // model. The rights come back before the folder is reopened, so the harness can remove its
    // tree afterwards.
    void TearDown() override {
        main.reset();
        source.reset();
        unprivileged.reset();
        fs::permissions(mailFolder, fs::perms::owner_all);
    }

    QString folderText() const { return QString::fromStdString(mailFolder.string()); }
    // The folder inside a sentence: in its own isolate.
    QString shownFolder() const { return QChar(0x2068) + folderText() + QChar(0x2069); }
    // What the stand-in file manager logs when it is asked to show the folder above Mail's.
    QString shownCall() const {
        return "filemanager: ShowFolders([" +
               QString::fromUtf8(QUrl::fromLocalFile(QString::fromStdString(mailFolder.parent_path().string()))
                                     .toEncoded()) +
               "], \"\")";
    }
    bool fileManagerShowed(int times = 1) const {
        // Polls the bus log until it holds at least `times` show requests for the parent folder.
        return spinUntil([&] { return bus.log().count(shownCall()) >= times; });
    }
    void click(QAbstractButton* button) {
        // Only a button that exists and is visible gets the click, so a hidden button fails the
        // test instead of receiving a synthetic click.
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    StatusCard* statusCard() const {
        // Null whenever the main window has no status view, for example while the setup flow is
        // shown in its place.
        return main->statusView() ? main->statusView()->findChild<StatusCard*>() : nullptr;
    }
};

TEST_F(AppModelAccess, SetupPageNamesTheFolderShowsItsParentAndMovesOnOnceItReads) {
    build(false);
    main->showMainWindow();
    SetupFlow* flow = main->setupFlow();
    // Setup was marked not done, so the flow starts again at the greeting.
    ASSERT_EQ(flow->step(), SetupStep::hello);
    testing::showAndSave(*main->window(), "greeting");
    click(qobject_cast<HelloPage*>(flow->page())->continueButton());

    auto* page = qobject_cast<AccessPage*>(flow->page());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->folderLabel(), nullptr);
    // On the setup page the path appears plain, without the isolate marks that the status card and
    // menu texts use.
    EXPECT_EQ(page->folderLabel()->text(), "Corvanelle needs to be able to read " + folderText() + ".");
    QStringList texts;
    for (const QLabel* label : page->findChildren<QLabel*>())
        texts << label->text();
    const QString all = texts.join('\n');
    EXPECT_TRUE(all.contains("Make \u201C\u2068Mail\u2069\u201D readable for you")) << all.toStdString();
    // The page must mention neither a switch nor System Settings; the only step it gives is making
    // the folder readable.
    EXPECT_FALSE(all.contains("switch", Qt::CaseInsensitive) || all.contains("System Settings"))
        << all.toStdString();
    EXPECT_EQ(page->openSettingsButton()->text(), "Open in File Manager");
    testing::showAndSave(*main->window(), "access-step");

    click(page->openSettingsButton());
    EXPECT_TRUE(fileManagerShowed()) << bus.log().join('\n').toStdString();
    // Pressing the button starts the access poll, which keeps checking whether the folder has
    // become readable.
    EXPECT_TRUE(h.model().accessPoll().isActive());

    // The user opens the folder to themselves: the step moves on by itself.
    fs::permissions(mailFolder, fs::perms::owner_all);
    // Once the folder reads again, the poll moves the flow to its last step without any click, and
    // it stops polling.
    EXPECT_TRUE(spinUntil([&] { return main->setupFlow() && main->setupFlow()->step() == SetupStep::finish; }));
    EXPECT_FALSE(h.model().accessPoll().isActive());
}

TEST_F(AppModelAccess, StatusCardNamesTheFolderAndItsButtonShowsItsParent) {
    build(true);
    main->showMainWindow();
    StatusCard* card = statusCard();
    ASSERT_NE(card, nullptr);
    // With setup done, the status card stands in for the setup page and says the same thing in its
    // own wording.
    EXPECT_EQ(card->title()->text(), "Needs access to Mail's folder");
    EXPECT_EQ(card->detail()->text(),
              "Corvanelle can't read " + shownFolder() + ", so it can't write your signature into Apple Mail.");
    ASSERT_NE(card->help(), nullptr);
    EXPECT_EQ(card->help()->text(), "Make the folder readable for you: Properties \u203A Permissions in the "
                                    "file manager, or \u201Cchmod u+rwx\u201D in a terminal.");
    testing::showAndSave(*main->window(), "status-card-access");

    // The card's action button does the same as the setup page's button and starts the poll as
    // well.
    click(card->actionButton());
    EXPECT_TRUE(fileManagerShowed()) << bus.log().join('\n').toStdString();
    EXPECT_TRUE(h.model().accessPoll().isActive());
}

TEST_F(AppModelAccess, TrayMenuNamesTheFolderAndItsEntryShowsItsParent) {
    AppModel& model = build(true);
    TrayController tray(model, *main);
    QMenu* menu = tray.icon().menu();
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    // The menu repeats the card's title, detail and help as entries, then lists its actions;
    // separators are left out of the comparison.
    EXPECT_EQ(texts, (QStringList{"Needs access to Mail's folder",
                                  "Corvanelle can't read " + shownFolder() +
                                      ", so it can't write your signature into Apple Mail.",
                                  "Make the folder readable for you: Properties \u203A Permissions in the file "
                                  "manager, or \u201Cchmod u+rwx\u201D in a terminal.",
                                  "Open in File Manager", "Open Corvanelle\u2026", "Check now"}));

    menu->popup(QPoint(20, 20));
    ASSERT_TRUE(spinUntil([&] { return menu->isVisible(); }));
    // Gives the popup time to paint before the screenshot is taken.
    testing::spinFor(std::chrono::milliseconds(200));
    testing::saveScreenshot(*menu, "tray-menu-access");
    QAction* open = menu->actions()[3];
    // The click lands on the centre of the action's rectangle, as a user's would, instead of
    // triggering the action directly.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(open).center());
    EXPECT_TRUE(fileManagerShowed()) << bus.log().join('\n').toStdString();
    // The main window comes up too, with the status that says how.
    ASSERT_TRUE(spinUntil([&] { return main->window() && main->window()->isVisible(); }));
    EXPECT_NE(statusCard(), nullptr);
}

TEST_F(AppModelAccess, NotificationNamesTheFolderAndItsClickLeadsToTheButton) {
    AppModel& model = build(true, true);
    // The test connects the model's request to show the window itself, so that clicking the
    // notification can open the window.
    QObject::connect(&model, &AppModel::showMainWindowRequested, main.get(), [&] { main->showMainWindow(); });
    model.start();
    const QString body = "\"It can't read the folder " + shownFolder() +
                         ". Click to see how to make it readable, so your signature stays up to date.\"";
    // Exactly one notification carrying this title and body must be posted; a repeat would make
    // the count 2.
    ASSERT_TRUE(spinUntil([&] {
        return bus.log().filter("notifications: Notify(").filter("\"Corvanelle needs access to Mail\"").filter(body)
                   .size() == 1;
    })) << bus.log().join('\n').toStdString();

    bus.control("notifications", "Click", {1u});
    // The click brings up the main window with the status card, and the card's button leads to the
    // file manager.
    ASSERT_TRUE(spinUntil([&] { return statusCard() != nullptr; }));
    click(statusCard()->actionButton());
    EXPECT_TRUE(fileManagerShowed()) << bus.log().join('\n').toStdString();
}

} // namespace
} // namespace corvanelle
