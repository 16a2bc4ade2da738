/*
 * Checks the tray menu model against a table of cases. For each case, trayMenuItems turns a
 * TrayMenuState into items, and describe flattens those items into one text line each. The joined
 * lines must match the case's expected lines exactly, and the case's status must also give the
 * expected symbol from trayIconSymbol. Account hints in the states come from hint, which fills an
 * EngineSnapshot and lets AccountHintText::make build the text, so the hint logic runs as it does
 * in the app and is not written out by hand.
 */
#include "Corvanelle/tray/TrayMenuModel.h"

#include "Corvanelle/text/DisplayText.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

// One line per item: its text, " [off]" when disabled, " -> <what it does>", " <icon>"; a
// separator is "---". The menu never offers to quit: every command is one of these.
// A submenu's entries follow their item, indented by two blanks.
QStringList describe(const std::vector<TrayMenuItem>& items, const QString& indent = QString()) {
    // The name is picked by the action's integer value, so this order must follow the order of the
    // action enum's values. Only statusAction items are dereferenced here, so those are the items
    // expected to carry an action.
    static const char* actions[] = {"setup", "quitMail", "restore", "openSettings", "retry"};
    QStringList lines;
    for (const TrayMenuItem& item : items) {
        // The separator line comes before its item's own line, which is how "---" ends up between
        // the status entries and the open entry.
        if (item.separatorBefore)
            lines << "---";
        // Only the text is indented; the markers added after it are not.
        QString line = indent + item.text;
        if (!item.enabled)
            line += " [off]";
        switch (item.command) {
        case TrayMenuItem::Command::none:
            break;
        case TrayMenuItem::Command::statusAction:
            // For example, the Damaged case's restore action renders as "Restore signature ->
            // restore".
            line += QString(" -> ") + actions[static_cast<int>(*item.action)];
            break;
        case TrayMenuItem::Command::openMainWindow:
            line += " -> main window";
            break;
        case TrayMenuItem::Command::checkNow:
            line += " -> check";
            break;
        case TrayMenuItem::Command::chooseAccount:
            // The account is appended as the command holds it, with no doubled ampersand and no
            // isolate. Expected lines therefore show the displayed text and the chosen address
            // side by side.
            line += " -> choose " + item.account;
            break;
        case TrayMenuItem::Command::openAccess:
            line += " -> access";
            break;
        }
        // Items with an empty symbol get no brackets, which is why most lines end without an icon
        // name.
        if (!item.symbol.isEmpty())
            line += " <" + item.symbol + ">";
        // Submenu entries are described recursively, two more blanks deep, directly after their
        // parent; an empty submenu adds no lines.
        lines << line << describe(item.submenu, indent + "  ");
    }
    return lines;
}

// The account hint for an assignment, with Mail's accounts where one is to be chosen.
AccountHintText hint(const AccountAssignment& assignment, std::vector<std::string> accounts = {}) {
    EngineSnapshot engine;
    engine.state.personEmail = "ann@example.com";
    engine.accountAssignment = assignment;
    // An empty list leaves mailAccounts unset rather than holding an empty list, so cases without
    // accounts take the path where the accounts are unknown.
    if (!accounts.empty()) {
        engine.mailAccounts.emplace();
        for (auto& email : accounts)
            engine.mailAccounts->push_back(MailAccount{std::move(email), {}});
    }
    return AccountHintText::make(engine);
}

// One table row: the test's name, the menu state, the expected described lines and the expected
// icon symbol.
struct MenuCase {
    const char* name;
    TrayMenuState state;
    QStringList lines;
    const char* icon;
    // ctest lists the case by its name, not by its bytes.
    friend void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.name; }
};

// The entry every case either ends with or places just before Check now.
const QString open = "Open Corvanelle\u2026 -> main window";

// How to read the rows: the third state field decides whether Check now appears (false drops it),
// and the fourth disables Check now and the account choices while a sync runs. A version of 7
// gives "Version 7 is in Apple Mail.", and no version gives the generic sentence. Display texts
// double an ampersand, as in "sales&&ops", while the choose command keeps the address unchanged.
// An embedded right-to-left override is absent from the displayed, isolated address but is kept in
// the command.
const MenuCase menuCases[] = {
    {"NeverConnected",
     {HelperStatus::notConnected(), std::nullopt, false, false, {}},
     {"Not connected [off] <link>", "Connect Corvanelle with your personal link. [off]",
      "Set up\u2026 -> setup", "---", open},
     "exclamationmark.circle"},
    {"UpToDateWithVersion",
     {HelperStatus::upToDate(), 7, true, false, {}},
     {"Signature up to date [off] <checkmark.circle.fill>", "Version 7 is in Apple Mail. [off]", "---", open,
      "Check now -> check"},
     "signature"},
    {"SyncRunning",
     {HelperStatus::upToDate(), std::nullopt, true, true, {}},
     {"Signature up to date [off] <checkmark.circle.fill>", "Your signature is in Apple Mail. [off]", "---",
      open, "Check now [off] -> check"},
     "signature"},
    {"WaitingForMailToInstall",
     {HelperStatus::waitingForMail(PendingWrite::install), std::nullopt, true, false, {}},
     {"Ready to install [off] <arrow.down.circle.fill>",
      "Quit Mail and Corvanelle adds your signature. [off]", "Quit Mail and install -> quitMail", "---", open,
      "Check now -> check"},
     "exclamationmark.circle"},
    {"Damaged",
     {HelperStatus::damaged(), 3, true, false, {}},
     {"Signature was changed [off] <exclamationmark.circle.fill>", "It was changed or removed in Mail. [off]",
      "Restore signature -> restore", "---", open, "Check now -> check"},
     "exclamationmark.circle"},
    // A failure's code comes from elsewhere: its "&" stays a character, and an empty one
    // leaves no empty line.
    {"FailedWithAnAmpersand",
     {HelperStatus::failed("A&B"), std::nullopt, true, false, {}},
     {"Something went wrong [off] <exclamationmark.triangle.fill>", "A&&B [off]", "Try again -> retry", "---",
      open, "Check now -> check"},
     "exclamationmark.circle"},
    {"FailedWithoutText",
     {HelperStatus::failed(""), std::nullopt, true, false, {}},
     {"Something went wrong [off] <exclamationmark.triangle.fill>", "Try again -> retry", "---", open,
      "Check now -> check"},
     "exclamationmark.circle"},
    {"NeedsAccessToMailsFolder",
     {HelperStatus::needsFullDiskAccess(), std::nullopt, true, false, "/home/ann/Library"},
     {"Needs access to Mail's folder [off] <lock.circle.fill>",
      "Corvanelle can't read \u2068/home/ann/Library\u2069, so it can't write your signature into Apple "
      "Mail. [off]",
      "Make the folder readable for you: Properties \u203A Permissions in the file manager, or "
      "\u201Cchmod u+rwx\u201D in a terminal. [off]",
      "Open in File Manager -> openSettings", "---", open, "Check now -> check"},
     "exclamationmark.circle"},
    // The folder's name, from the disk, turns neither itself nor the sentence around it.
    {"ARightToLeftOverrideInAFolderNameStaysInsideItsIsolate",
     {HelperStatus::needsFullDiskAccess(), std::nullopt, true, false, "/home/\u202Eann/Library"},
     {"Needs access to Mail's folder [off] <lock.circle.fill>",
      "Corvanelle can't read \u2068/home/ann/Library\u2069, so it can't write your signature into Apple "
      "Mail. [off]",
      "Make the folder readable for you: Properties \u203A Permissions in the file manager, or "
      "\u201Cchmod u+rwx\u201D in a terminal. [off]",
      "Open in File Manager -> openSettings", "---", open, "Check now -> check"},
     "exclamationmark.circle"},
    {"NeedsAccessFolderUnknown",
     {HelperStatus::needsFullDiskAccess(), std::nullopt, false, false, {}},
     {"Needs access to Mail's folder [off] <lock.circle.fill>",
      "So Corvanelle can write your signature into Apple Mail. [off]",
      "Make the folder readable for you: Properties \u203A Permissions in the file manager, or "
      "\u201Cchmod u+rwx\u201D in a terminal. [off]",
      "Open in File Manager -> openSettings", "---", open},
     "exclamationmark.circle"},
    // The status card's account hint, one sentence a line, only while up to date.
    {"UpToDateOnTheAccount",
     {HelperStatus::upToDate(), 2, true, false, QString(),
      hint(AccountAssignment::assigned("ann@example.com"))},
     {"Signature up to date [off] <checkmark.circle.fill>", "Version 2 is in Apple Mail. [off]",
      "Added to " + isolated("ann@example.com") + ". [off]",
      "To put it in every new email, pick “Corvanelle” under Choose Signature in Mail’s Signatures settings. "
      "[off]",
      "---", open, "Check now -> check"},
     "signature"},
    {"UpToDateChooseAnAccount",
     {HelperStatus::upToDate(), 2, true, false, QString(),
      hint(AccountAssignment::notFound(), {"sales&ops@example.com", "bob@example.com"})},
     {"Signature up to date [off] <checkmark.circle.fill>", "Version 2 is in Apple Mail. [off]",
      "No Mail account uses " + isolated("ann@example.com") + ". [off]",
      "Which account should get your signature? [off]", "Choose account",
      "  " + isolated("sales&&ops@example.com") + " -> choose sales&ops@example.com",
      "  " + isolated("bob@example.com") + " -> choose bob@example.com", "---", open, "Check now -> check"},
     "signature"},
    // An override in an address from Mail turns neither the address nor the line it stands in;
    // the choice still names the account as Mail has it.
    {"ARightToLeftOverrideInAMailAddressStaysInsideItsIsolate",
     {HelperStatus::upToDate(), 2, true, false, QString(),
      hint(AccountAssignment::notFound(), {"\u202Emoc.elpmaxe@bob"})},
     {"Signature up to date [off] <checkmark.circle.fill>", "Version 2 is in Apple Mail. [off]",
      "No Mail account uses \u2068ann@example.com\u2069. [off]",
      "Which account should get your signature? [off]", "Choose account",
      "  \u2068moc.elpmaxe@bob\u2069 -> choose \u202Emoc.elpmaxe@bob", "---", open, "Check now -> check"},
     "signature"},
    {"ChooseAnAccountDuringASync",
     {HelperStatus::upToDate(), 2, true, true, QString(),
      hint(AccountAssignment::notFound(), {"bob@example.com"})},
     {"Signature up to date [off] <checkmark.circle.fill>", "Version 2 is in Apple Mail. [off]",
      "No Mail account uses " + isolated("ann@example.com") + ". [off]",
      "Which account should get your signature? [off]", "Choose account [off]",
      "  " + isolated("bob@example.com") + " [off] -> choose bob@example.com", "---", open,
      "Check now [off] -> check"},
     "signature"},
    {"UpToDateNoAccountToOffer",
     {HelperStatus::upToDate(), 2, true, false, QString(), hint(AccountAssignment::notFound())},
     {"Signature up to date [off] <checkmark.circle.fill>", "Version 2 is in Apple Mail. [off]",
      "To use it, open Mail > Settings > Signatures and drag “Corvanelle” onto your account. [off]", "---",
      open, "Check now -> check"},
     "signature"},
    {"UpToDateWithoutAccessToTheAccounts",
     {HelperStatus::upToDate(), 2, true, false, QString(), hint(AccountAssignment::noAccess())},
     {"Signature up to date [off] <checkmark.circle.fill>", "Version 2 is in Apple Mail. [off]",
      "To use it, open Mail > Settings > Signatures and drag “Corvanelle” onto your account. [off]",
      "Let Corvanelle do it -> access", "---", open, "Check now -> check"},
     "signature"},
    {"DamagedShowsNoHint",
     {HelperStatus::damaged(), 2, true, false, QString(),
      hint(AccountAssignment::notFound(), {"bob@example.com"})},
     {"Signature was changed [off] <exclamationmark.circle.fill>", "It was changed or removed in Mail. [off]",
      "Restore signature -> restore", "---", open, "Check now -> check"},
     "exclamationmark.circle"},
};

// Empty fixture; each test instance reads its row through GetParam.
class TrayMenuTable : public ::testing::TestWithParam<MenuCase> {};

TEST_P(TrayMenuTable, ItemsAndIcon) {
    const MenuCase& c = GetParam();
    // Joining into one std::string makes a failure print the whole menu as text, so a missing or
    // extra line shows in context.
    EXPECT_EQ(describe(trayMenuItems(c.state)).join('\n').toStdString(), c.lines.join('\n').toStdString());
    // In this table the icon follows the status alone: up to date gives "signature", and every
    // other status gives "exclamationmark.circle".
    EXPECT_EQ(trayIconSymbol(c.state.status), c.icon);
}

// Test names come from each row's name, so the names must stay unique and use only letters, digits
// or underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(TrayMenuModel, TrayMenuTable, ::testing::ValuesIn(menuCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace corvanelle
