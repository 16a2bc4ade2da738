/*
 * Turns a TrayMenuState into the flat, ordered list of menu entries: status lines, the hint, the
 * status's action, then the fixed commands. Entries compare by value, so TrayIcon rebuilds its
 * QMenu only when this list differs from the last one. trayIconSymbol() makes the same status
 * presentation, but only for its attention flag.
 */
#include "Corvanelle/tray/TrayMenuModel.h"

#include "Corvanelle/text/DisplayText.h"
#include "Corvanelle/ui/MenuText.h"

#include <QCoreApplication>
#include <QStringList>

namespace corvanelle {

namespace {

// All menu texts share the "TrayMenu" translation context.
QString tr(const char* text) {
    return QCoreApplication::translate("TrayMenu", text);
}

// A menu line holds one line of text: the hint goes in one line per sentence.
QStringList sentences(const QString& text) {
    // Splits after each ". ". "Sign in. Then wait." gives "Sign in." and "Then wait."; text
    // without ". " stays one line, and an empty text still gives one empty line.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype end = text.indexOf(QLatin1String(". ")); end >= 0;
         end = text.indexOf(QLatin1String(". "), start)) {
        lines << text.mid(start, end + 1 - start);
        // Skips the period and the space, so no line begins with a space.
        start = end + 2;
    }
    lines << text.mid(start);
    return lines;
}

void addHint(std::vector<TrayMenuItem>& items, const TrayMenuState& state) {
    using Command = TrayMenuItem::Command;
    const AccountHintText& hint = state.hint;
    if (hint.kind == AccountHintText::Kind::none)
        return;
    for (const QString& line : sentences(hint.text)) {
        TrayMenuItem& item = items.emplace_back();
        item.text = menuText(line);
    }
    // Only these two hint kinds add an entry of their own; any other kind shows just its
    // sentences.
    if (hint.kind == AccountHintText::Kind::choose) {
        TrayMenuItem& choose = items.emplace_back();
        choose.text = AccountHintText::chooseLabel();
        // Both the submenu's entry and each account in it are disabled while busy, so no account
        // can be chosen during a sync.
        choose.enabled = !state.busy;
        for (const QString& email : hint.accounts) {
            TrayMenuItem& account = choose.submenu.emplace_back();
            account.command = Command::chooseAccount;
            // The shown address is isolated and &-escaped, while `account` keeps the raw address
            // for the model.
            account.text = menuText(isolated(email));
            account.enabled = !state.busy;
            account.account = email;
        }
    } else if (hint.kind == AccountHintText::Kind::noAccess) {
        TrayMenuItem& help = items.emplace_back();
        help.command = Command::openAccess;
        help.text = AccountHintText::letUsDoItLabel();
        // Enabled even while busy: it only opens the folder and the window.
        help.enabled = true;
    }
}

} // namespace

std::vector<TrayMenuItem> trayMenuItems(const TrayMenuState& state) {
    using Command = TrayMenuItem::Command;
    const StatusPresentation shown = StatusPresentation::make(state.status, state.version, state.accessFolder);
    std::vector<TrayMenuItem> items;
    const auto add = [&items](Command command, QString text, bool enabled) -> TrayMenuItem& {
        TrayMenuItem& item = items.emplace_back();
        item.command = command;
        item.text = std::move(text);
        item.enabled = enabled;
        return item;
    };
    // The title is a disabled line and the only one carrying the status icon.
    add(Command::none, menuText(shown.title), false).symbol = shown.symbol;
    // A detail that is present but empty adds no blank line.
    if (shown.detail && !shown.detail->isEmpty())
        add(Command::none, menuText(*shown.detail), false);
    if (shown.help)
        add(Command::none, menuText(*shown.help), false);
    // The hint only shows while the signature is up to date.
    if (state.status == HelperStatus::upToDate())
        addHint(items, state);
    if (shown.action)
        add(Command::statusAction, menuText(shown.action->label), true).action = shown.action->kind;
    // The separator sets the commands apart from the status lines above.
    add(Command::openMainWindow, tr("Open Corvanelle\u2026"), true).separatorBefore = true;
    if (state.connected)
        add(Command::checkNow, tr("Check now"), !state.busy);
    return items;
}

QString trayIconSymbol(const HelperStatus& status) {
    // Version and folder do not matter here, only whether attention is needed.
    return StatusPresentation::make(status).needsAttention ? QStringLiteral("exclamationmark.circle")
                                                           : QStringLiteral("signature");
}

} // namespace corvanelle
