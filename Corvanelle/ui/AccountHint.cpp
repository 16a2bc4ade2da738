/*
 * Builds the line under a status card from what AccountHintText::make works out of the state's
 * engine snapshot. It shows a label, then a drop-down of Mail's accounts for the choose kind, or a
 * link that opens the disk access settings for noAccess. The buttons only call the window actions,
 * and the widget keeps no state beyond the child pointers its accessors return.
 */
#include "Corvanelle/ui/AccountHint.h"

#include "Corvanelle/text/DisplayText.h"
#include "Corvanelle/ui/AccountHintText.h"
#include "Corvanelle/ui/LinkButton.h"
#include "Corvanelle/ui/MenuText.h"
#include "Corvanelle/ui/UiStyle.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvanelle {

AccountHint::AccountHint(const WindowState& state, const WindowActions& actions, QWidget* parent)
    : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    // For the none kind the constructor stops here: text_ stays null, so isEmpty reports true and
    // the layout holds no child.
    const AccountHintText hint = AccountHintText::make(state.engine);
    if (hint.kind == AccountHintText::Kind::none)
        return;
    text_ = UiStyle::label(hint.text, TextStyle::callout, QFont::Normal, true);
    if (hint.secondary)
        UiStyle::setForeground(text_, UiStyle::secondary());
    stack->addWidget(text_);
    switch (hint.kind) {
    case AccountHintText::Kind::choose: {
        menu_ = new QToolButton;
        menu_->setText(AccountHintText::chooseLabel());
        menu_->setPopupMode(QToolButton::InstantPopup);
        // Disabled while state.busy, so no account can be picked during a running operation.
        menu_->setEnabled(!state.busy);
        auto* menu = new QMenu(menu_);
        for (const QString& email : hint.accounts)
            menu->addAction(menuText(isolated(email)), this,
                            [choose = actions.chooseAccount, email] { WindowActions::run(choose, email); });
        menu_->setMenu(menu);
        stack->addWidget(menu_, 0, Qt::AlignLeft);
        break;
    }
    case AccountHintText::Kind::noAccess:
        letUsDoIt_ = new LinkButton(AccountHintText::letUsDoItLabel());
        connect(letUsDoIt_, &QToolButton::clicked, this,
                [open = actions.openFullDiskAccessSettings] { WindowActions::run(open); });
        stack->addWidget(letUsDoIt_, 0, Qt::AlignLeft);
        break;
    case AccountHintText::Kind::none:
    case AccountHintText::Kind::assigned:
    case AccountHintText::Kind::drag:
        break;
    }
}

} // namespace corvanelle
