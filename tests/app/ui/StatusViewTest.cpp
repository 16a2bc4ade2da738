/*
 * Tests StatusView, the status window's body. It is built from a WindowState, plus the action set
 * and clock of a FakeWindowSource and a signature card from a PreviewKeeper. ShownStatus builds
 * and shows one view at 460 px. The tests read its widgets through accessors and check their text,
 * check state and enabled state. Optional widgets such as the person line, the checked row, the
 * tray note and the action button are null when absent. Clicking buttons records strings in
 * source.calls, which the tests compare against expected operations. One test goes through
 * MainWindow so the "Checked …" row can be seen following the fake clock.
 */
#include "Corvanelle/ui/StatusView.h"

#include "Corvanelle/ui/AccountHint.h"
#include "Corvanelle/ui/MainWindow.h"
#include "Corvanelle/ui/PreviewKeeper.h"
#include "Corvanelle/ui/SignatureCard.h"
#include "Corvanelle/ui/StatusCard.h"
#include "tests/app/support/FakeWindowSource.h"
#include "tests/app/support/Screenshot.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using testing::FakeWindowSource;

// A status view at the window's width, shown.
struct ShownStatus {
    // This holds the current state, records each operation the view calls, and supplies the clock
    // the view reads.
    FakeWindowSource source;
    // It is declared before view, so it is destroyed after it; members are destroyed in reverse
    // order.
    PreviewKeeper keeper;
    // This is a pointer so the view can be built in the constructor body, after source.current has
    // been set.
    std::unique_ptr<StatusView> view;

    explicit ShownStatus(const WindowState& state) {
        // The source is set to the same state the view is built from, so both agree from the
        // start.
        source.current = state;
        view = std::make_unique<StatusView>(state, source.actions(), source.clock,
                                            keeper.card(signatureHtml(state)));
        // 460 px is the window's width, so screenshots match the real layout.
        view->setFixedWidth(460);
        view->show();
    }
};

// Each row gives a status kind and whether its card must show an action button. The false rows are
// exactly those with no action in StatusPresentation.
TEST(StatusView, EveryStatusKindShowsItsCard) {
    const struct {
        const char* name;
        HelperStatus status;
        bool button;
    } rows[] = {
        {"waiting-install", HelperStatus::waitingForMail(PendingWrite::install), true},
        {"waiting-update", HelperStatus::waitingForMail(PendingWrite::update), true},
        {"waiting-repair", HelperStatus::waitingForMail(PendingWrite::repair), true},
        {"waiting-assign", HelperStatus::waitingForMail(PendingWrite::assign), false},
        {"failed", HelperStatus::failed("SIGNATURE_WRITE_FAILED"), true},
        {"not-connected", HelperStatus::notConnected(), true},
        {"needs-reconnect", HelperStatus::needsReconnect(), true},
        {"not-published", HelperStatus::notPublished(), false},
        {"up-to-date", HelperStatus::upToDate(), false},
        {"damaged", HelperStatus::damaged(), true},
        {"needs-full-disk-access", HelperStatus::needsFullDiskAccess(), true},
        {"mail-not-configured", HelperStatus::mailNotConfigured(), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WindowState state = testing::connectedState();
        state.engine.status = row.status;
        state.engine.accountAssignment = AccountAssignment::assigned("ann@example.com");
        // Only the up-to-date card keeps a signature, so just one row waits for a preview.
        if (row.status != HelperStatus::upToDate())
            state.engine.state.signature.reset(); // one preview is enough, and each costs time
        // A fresh FakeWindowSource starts at the same clock as the one inside ShownStatus. That
        // makes the check exactly two minutes old and the label "Checked 2 minutes ago".
        state.lastCheck = FakeWindowSource().clock - std::chrono::minutes(2);
        ShownStatus shown(state);
        testing::showAndSave(*shown.view, QStringLiteral("status-%1").arg(QLatin1String(row.name)));
        StatusCard* card = shown.view->statusCard();
        // Passing no version, the title still matches, because the version never changes a title.
        EXPECT_EQ(card->title()->text(), StatusPresentation::make(row.status, std::nullopt).title);
        EXPECT_EQ(card->actionButton() != nullptr, row.button);
        // The account hint belongs to the up-to-date card alone.
        EXPECT_EQ(card->accountHint() != nullptr, row.status == HelperStatus::upToDate());
        EXPECT_EQ(shown.view->checkedLabel()->text(), QStringLiteral("Checked 2 minutes ago"));
    }
}

// With setupDone set, MainWindow shows the status view rather than the setup flow.
TEST(StatusView, TheLastCheckFollowsTheClockWhileTheWindowIsOpen) {
    FakeWindowSource source;
    WindowState state = testing::connectedState();
    state.setupDone = true;
    state.engine.state.signature.reset();
    state.lastCheck = source.clock - std::chrono::minutes(2);
    source.current = state;
    MainWindow main(source);
    main.showMainWindow();
    QLabel* checked = main.statusView()->checkedLabel();
    EXPECT_EQ(checked->text(), "Checked 2 minutes ago");
    // Time passes and nothing else changes: the row follows anyway.
    source.clock += std::chrono::minutes(3);
    EXPECT_TRUE(testing::spinUntil([&] { return checked->text() == "Checked 5 minutes ago"; },
                                   std::chrono::seconds(5)))
        << checked->text().toStdString();
}

// For each status, clicking the card's button must record that operation as the first call. A
// needs-reconnect card sends the user back to setup.
TEST(StatusView, TheCardsActionRunsItsOperation) {
    const struct {
        HelperStatus status;
        const char* call;
    } rows[] = {
        {HelperStatus::waitingForMail(PendingWrite::install), "quitMailAndInstall"},
        {HelperStatus::failed("MAIL_LOCKED"), "checkNow"},
        {HelperStatus::needsReconnect(), "setupDone false"},
        {HelperStatus::damaged(), "repair"},
        {HelperStatus::needsFullDiskAccess(), "openFullDiskAccessSettings"},
    };
    for (const auto& row : rows) {
        WindowState state = testing::connectedState();
        state.engine.status = row.status;
        ShownStatus shown(state);
        shown.view->statusCard()->actionButton()->click();
        // value(0) yields an empty string when nothing was called, so a missing call fails the
        // comparison instead of crashing.
        EXPECT_EQ(shown.source.calls.value(0), QLatin1String(row.call));
    }
}

// The header line appears only when a person's name is known. An organisation alone shows nothing,
// and each name sits in its own isolate, joined by a middle dot.
TEST(StatusView, HeaderNamesThePersonAndOrganisationOnlyWithAName) {
    const struct {
        std::optional<std::string> person;
        std::optional<std::string> org;
        std::optional<QString> line;
    } rows[] = {
        {std::nullopt, "Example Ltd", std::nullopt},
        {"Ann Example", std::nullopt, QStringLiteral("\u2068Ann Example\u2069")},
        {"Ann Example", "Example Ltd", QStringLiteral("\u2068Ann Example\u2069 · \u2068Example Ltd\u2069")},
    };
    for (const auto& row : rows) {
        WindowState state = testing::connectedState();
        state.engine.state.personName = row.person;
        state.engine.state.orgName = row.org;
        ShownStatus shown(state);
        ASSERT_EQ(shown.view->personLine() != nullptr, row.line.has_value());
        if (row.line) {
            EXPECT_EQ(shown.view->personLine()->text(), *row.line);
        }
    }
}

// Markup in names from the server must appear as typed, not be interpreted as rich text.
TEST(StatusView, TextFromTheServerIsShownLiterally) {
    WindowState state = testing::connectedState();
    state.engine.state.personName = "Ann <b>Example</b>";
    state.engine.state.orgName = "<img src=x>&Co";
    state.engine.state.signature.reset();
    ShownStatus shown(state);
    testing::showAndSave(*shown.view, QStringLiteral("status-markup-literal"));
    QLabel* line = shown.view->personLine();
    EXPECT_EQ(line->text(), QStringLiteral("\u2068Ann <b>Example</b>\u2069 · \u2068<img src=x>&Co\u2069"));
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
}

// Each widget must follow one field of the state: busy, no last check, no signature, and the two
// settings switches.
TEST(StatusView, CheckRowSettingsAndVersionFollowTheState) {
    WindowState state = testing::connectedState();
    state.engine.state.signature.reset();
    state.lastCheck.reset();
    state.busy = true;
    state.launchAtLogin = true;
    state.showInMenuBar = false;
    ShownStatus shown(state);
    testing::showAndSave(*shown.view, QStringLiteral("status-busy-no-signature"));
    StatusView& view = *shown.view;
    // With no signature there is no signature card. With no last check there is no "Checked" row.
    EXPECT_EQ(view.signatureCard(), nullptr);
    EXPECT_EQ(view.checkedLabel(), nullptr);
    // The "Check now" button is disabled while busy.
    EXPECT_FALSE(view.checkNowButton()->isEnabled());
    EXPECT_TRUE(view.startAtLogin()->isChecked());
    EXPECT_EQ(view.showInMenuBar()->text(), QStringLiteral("Show in system tray"));
    EXPECT_FALSE(view.showInMenuBar()->isChecked());
    // While a tray is available, the switch carries no tooltip and no note.
    EXPECT_TRUE(view.showInMenuBar()->toolTip().isEmpty());
    EXPECT_EQ(view.trayNote(), nullptr);
    EXPECT_EQ(view.versionLabel()->text(), QStringLiteral("Version 1.4.0"));
    // No button anywhere in the view offers "Check for updates".
    for (QAbstractButton* button : view.findChildren<QAbstractButton*>())
        EXPECT_NE(button->text(), QStringLiteral("Check for updates"));

    view.startAtLogin()->click();
    view.showInMenuBar()->click();
    // Each click records the switch's new value: launch at login goes from on to off, and the tray
    // switch from off to on.
    EXPECT_EQ(shown.source.calls, QStringList({"launchAtLogin off", "showInMenuBar on"}));

    // Without a tray the tray switch is off and cannot be turned on.
    state.busy = false;
    state.menuBarAvailable = false;
    // Without a tray, the saved wish to show in the tray is overridden. The switch is unchecked
    // and disabled even though showInMenuBar is true.
    state.showInMenuBar = true;
    ShownStatus noTray(state);
    EXPECT_FALSE(noTray.view->showInMenuBar()->isEnabled());
    EXPECT_FALSE(noTray.view->showInMenuBar()->isChecked());
    // The switch says why, beside it and on hover.
    ASSERT_NE(noTray.view->trayNote(), nullptr);
    EXPECT_EQ(noTray.view->trayNote()->text(), QStringLiteral("No system tray on this desktop right now."));
    EXPECT_EQ(
        noTray.view->showInMenuBar()->toolTip(),
        QStringLiteral("No system tray on this desktop right now. The switch works again as soon as a "
                       "panel with a tray starts. Until then, start Corvanelle again to see this window."));
    testing::showAndSave(*noTray.view, QStringLiteral("status-no-tray"));
    // Once no longer busy, "Check now" is enabled, and a click records exactly one checkNow.
    EXPECT_TRUE(noTray.view->checkNowButton()->isEnabled());
    noTray.view->checkNowButton()->click();
    EXPECT_EQ(noTray.source.calls, QStringList({"checkNow"}));
}

} // namespace
} // namespace corvanelle
