#pragma once

#include "Corvanelle/ui/AccountHintText.h"
#include "Corvanelle/ui/StatusPresentation.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace corvanelle {

// What the tray menu shows, copied from the application model.
struct TrayMenuState {
    HelperStatus status = HelperStatus::notConnected();
    // The installed signature's version, when known.
    std::optional<std::int64_t> version;
    bool connected = false;
    bool busy = false;
    // The folder that keeps the access from Mail's store; named while that access is missing.
    QString accessFolder;
    // The status card's account hint, shown while the signature is up to date.
    AccountHintText hint = AccountHintText();
};

// One entry of the tray menu. Texts are menu texts: an "&" of the server's or Mail's text is
// doubled, so it never turns into a shortcut.
struct TrayMenuItem {
    enum class Command {
        none,           // a line of information (disabled)
        statusAction,   // the status's own action, `action`
        openMainWindow, // "Open Corvanelle…"
        checkNow,       // "Check now"
        chooseAccount,  // one of Mail's accounts, `account`, chosen for the signature
        openAccess,     // the account hint's "Let Corvanelle do it"
    };

    Command command = Command::none;
    QString text;
    bool enabled = false;
    // The icon's name (":/icons/<name>.svg"); empty for none.
    QString symbol;
    std::optional<StatusPresentation::Action> action;
    // A separator goes above this item.
    bool separatorBefore = false;
    // chooseAccount: the account's address as Mail has it.
    QString account;
    // The entries of a submenu opened from this item ("Choose account"); empty for none.
    std::vector<TrayMenuItem> submenu;

    friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};

// The tray menu for `state`: the status (title with its icon, detail), the account hint while
// the signature is up to date (its sentences as lines, a "Choose account" submenu of Mail's
// accounts when one is to be chosen, disabled during a sync) and the status's action, then
// "Open Corvanelle…" and, while connected, "Check now" (disabled during a sync). There is no
// quit command: quitting lives in the status window.
std::vector<TrayMenuItem> trayMenuItems(const TrayMenuState& state);

// The tray icon's name: "exclamationmark.circle" while the status needs attention, else
// "signature".
QString trayIconSymbol(const HelperStatus& status);

} // namespace corvanelle
