#include "Corvanelle/ui/StatusCard.h"

#include "Corvanelle/ui/AccountHint.h"
#include "Corvanelle/ui/MenuText.h"
#include "Corvanelle/ui/SymbolIcon.h"
#include "Corvanelle/ui/UiStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvanelle {

// Builds the status card from a StatusPresentation made from the helper's status, the installed
// version and the access folder. The card shows an icon, a title, optional detail and help text,
// an account hint only when the status is up to date, and an optional action button. A click
// passes the action's kind to perform(), which turns each kind into one WindowActions call.
StatusCard::StatusCard(const WindowState& state, const WindowActions& actions, QWidget* parent)
    : Panel(Panel::cardFill(), 12, {}, parent) {
    const StatusPresentation presentation =
        StatusPresentation::make(state.status(), state.installedVersion(), state.accessFolder);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    // The icon is aligned to the top so it stays beside the title when the text beneath it wraps.
    row->addWidget(new SymbolIcon(presentation.symbol, 22, StatusPresentation::color(presentation.tint)), 0,
                   Qt::AlignTop);

    auto* stack = new QVBoxLayout;
    stack->setSpacing(4);
    title_ = UiStyle::label(presentation.title, TextStyle::headline);
    stack->addWidget(title_);
    if (presentation.detail) {
        detail_ = UiStyle::label(*presentation.detail, TextStyle::body, QFont::Normal, true);
        UiStyle::setForeground(detail_, UiStyle::secondary());
        stack->addWidget(detail_);
    }
    if (presentation.help) {
        help_ = UiStyle::label(*presentation.help, TextStyle::callout, QFont::Normal, true);
        UiStyle::setForeground(help_, UiStyle::secondary());
        stack->addWidget(help_);
    }
    if (state.status().kind() == HelperStatus::Kind::upToDate) {
        hint_ = new AccountHint(state, actions);
        stack->addSpacing(4);
        stack->addWidget(hint_);
    }
    if (presentation.action) {
        button_ = new QPushButton(menuText(presentation.action->label));
        // As a non-auto-default button, it does not become the default button for Return when it
        // takes the focus.
        button_->setAutoDefault(false);
        UiStyle::padTextButton(button_);
        // kind and actions are captured by value, so the click uses copies taken when the card was
        // built.
        connect(button_, &QPushButton::clicked, this,
                [kind = presentation.action->kind, actions] { perform(kind, actions); });
        // The keyring's prompt is open: a second request would only join it.
        button_->setEnabled(!(state.waitingForKeyring &&
                              presentation.action->kind == StatusPresentation::Action::unlockKeyring));
        stack->addSpacing(6);
        stack->addWidget(button_, 0, Qt::AlignLeft);
    }
    // A stretch of 1 gives the text column the row's spare width.
    row->addLayout(stack, 1);
}

void StatusCard::perform(StatusPresentation::Action action, const WindowActions& actions) {
    using Action = StatusPresentation::Action;
    // Each kind maps to exactly one WindowActions member; setup passes false to setSetupDone.
    switch (action) {
    case Action::setup:
        WindowActions::run(actions.setSetupDone, false);
        break;
    case Action::quitMail:
        WindowActions::run(actions.quitMailAndInstall);
        break;
    case Action::restore:
        WindowActions::run(actions.repair);
        break;
    case Action::openSettings:
        WindowActions::run(actions.openFullDiskAccessSettings);
        break;
    case Action::retry:
        WindowActions::run(actions.checkNow);
        break;
    case Action::unlockKeyring:
        WindowActions::run(actions.unlockKeyring);
        break;
    }
}

} // namespace corvanelle
