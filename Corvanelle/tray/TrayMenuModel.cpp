#include "Corvanelle/tray/TrayMenuModel.h"

#include "Corvanelle/ui/MenuText.h"

#include <QCoreApplication>

namespace corvanelle {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("TrayMenu", text);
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
    add(Command::none, menuText(shown.title), false).symbol = shown.symbol;
    if (shown.detail && !shown.detail->isEmpty())
        add(Command::none, menuText(*shown.detail), false);
    if (shown.help)
        add(Command::none, menuText(*shown.help), false);
    if (shown.action)
        add(Command::statusAction, menuText(shown.action->label), true).action = shown.action->kind;
    add(Command::openMainWindow, tr("Open Corvanelle\u2026"), true).separatorBefore = true;
    if (state.connected)
        add(Command::checkNow, tr("Check now"), !state.busy);
    return items;
}

QString trayIconSymbol(const HelperStatus& status) {
    return StatusPresentation::make(status).needsAttention ? QStringLiteral("exclamationmark.circle")
                                                           : QStringLiteral("signature");
}

} // namespace corvanelle
