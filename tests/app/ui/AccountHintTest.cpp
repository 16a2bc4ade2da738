/*
 * Checks what the account hint in the status card shows for each account-assignment case: its
 * plain text, whether an account menu or a "let us do it" button exists, and where their clicks
 * go. Each table row puts its assignment and account list into a connected window state. It then
 * renders a StatusCard at a fixed width, saves a screenshot and reads the hint back from the card.
 * The second test builds the hint on its own. It checks that menu entries keep "&" as text, that
 * choosing one calls chooseAccount, and that the menu is disabled while busy.
 */
#include "Corvanelle/ui/AccountHint.h"

#include "Corvanelle/ui/StatusCard.h"
#include "tests/app/support/FakeWindowSource.h"
#include "tests/app/support/Screenshot.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

using testing::FakeWindowSource;

TEST(AccountHint, EachAssignmentShowsItsRow) {
    const QString dragHint = QStringLiteral(
        "To use it, open Mail > Settings > Signatures and drag “Corvanelle” onto your account.");
    // Neither address matches the mail account email set below, so the not-found row with these
    // accounts has something to offer in its menu.
    const std::vector<MailAccount> accounts{{"ann@example.com", {"k1"}}, {"sales&ops@example.com", {"k2"}}};
    // Each row sets the engine's assignment and account list (nullopt leaves them unknown) and
    // says what hint text, menu and button must follow.
    const struct {
        const char* name;
        std::optional<AccountAssignment> assignment;
        std::optional<std::vector<MailAccount>> accounts;
        QString text; // empty: nothing shown
        bool menu;
        bool letUsDoIt;
    } rows[] = {
        {"assigned", AccountAssignment::assigned("a&b <b>x</b>@example.com"), std::nullopt,
         QStringLiteral("Added to \u2068a&b <b>x</b>@example.com\u2069. To put it in every new email, pick "
                        "“Corvanelle” under Choose Signature in Mail’s Signatures settings."),
         false, false},
        {"not-found-with-accounts", AccountAssignment::notFound(), accounts,
         QStringLiteral("No Mail account uses \u2068ann@work.example\u2069. Which account should get your "
                        "signature?"),
         true, false},
        {"not-found-without-accounts", AccountAssignment::notFound(), std::vector<MailAccount>{}, dragHint,
         false, false},
        {"no-access", AccountAssignment::noAccess(), std::nullopt, dragHint, false, true},
        {"not-requested", AccountAssignment::notRequested(), std::nullopt, QString(), false, false},
        {"unknown", std::nullopt, std::nullopt, QString(), false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeWindowSource source;
        WindowState state = testing::connectedState();
        state.engine.state.mailAccountEmail = "ann@work.example";
        state.engine.accountAssignment = row.assignment;
        state.engine.mailAccounts = row.accounts;
        // Shown as the status card shows it, for the screenshot.
        StatusCard card(state, source.actions());
        card.setFixedWidth(404);
        testing::showAndSave(card, QStringLiteral("account-hint-%1").arg(QLatin1String(row.name)));
        AccountHint* hint = card.accountHint();
        ASSERT_NE(hint, nullptr);
        // An empty expected text means the hint must report itself empty, and then its label text
        // is not checked.
        EXPECT_EQ(hint->isEmpty(), row.text.isEmpty());
        if (!row.text.isEmpty()) {
            EXPECT_EQ(hint->text()->text(), row.text);
            // Plain text keeps the "<b>" in the assigned row's address literal instead of
            // rendering it as markup.
            EXPECT_EQ(hint->text()->textFormat(), Qt::PlainText);
        }
        EXPECT_EQ(hint->accountMenu() != nullptr, row.menu);
        EXPECT_EQ(hint->letUsDoIt() != nullptr, row.letUsDoIt);
        // Only the no-access row has this button; its click must reach the source, read back as
        // the last recorded call.
        if (hint->letUsDoIt()) {
            hint->letUsDoIt()->click();
            EXPECT_EQ(source.calls.last(), QStringLiteral("openFullDiskAccessSettings"));
        }
    }
}

TEST(AccountHint, TheAccountMenuListsAddressesVerbatimAndIsOffWhileBusy) {
    FakeWindowSource source;
    WindowState state = testing::connectedState();
    state.engine.accountAssignment = AccountAssignment::notFound();
    state.engine.mailAccounts =
        std::vector<MailAccount>{{"ann@example.com", {}}, {"sales&ops@example.com", {}}};
    // Built directly, without a StatusCard, so only the hint's own handling of the state is under
    // test.
    AccountHint hint(state, source.actions());
    ASSERT_NE(hint.accountMenu(), nullptr);
    EXPECT_TRUE(hint.accountMenu()->isEnabled());
    const QList<QAction*> items = hint.accountMenu()->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    // What the menu shows once mnemonics are taken out, and no shortcut made of the "&".
    EXPECT_EQ(items[1]->iconText(), QStringLiteral("\u2068sales&ops@example.com\u2069"));
    EXPECT_TRUE(QKeySequence::mnemonic(items[1]->text()).isEmpty());
    items[1]->trigger();
    // The call carries the bare address, without the isolate marks the menu shows.
    EXPECT_EQ(source.calls.last(), QStringLiteral("chooseAccount sales&ops@example.com"));

    state.busy = true;
    // The same state with busy set gives a fresh hint whose menu button is disabled.
    AccountHint busy(state, source.actions());
    EXPECT_FALSE(busy.accountMenu()->isEnabled());
}

} // namespace
} // namespace corvanelle
