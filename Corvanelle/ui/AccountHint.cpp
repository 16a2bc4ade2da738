#include "Corvanelle/ui/AccountHint.h"

#include "Corvanelle/text/DisplayText.h"
#include "Corvanelle/ui/LinkButton.h"
#include "Corvanelle/ui/MenuText.h"
#include "Corvanelle/ui/UiStyle.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvanelle {

namespace {

QString dragHint() {
    return AccountHint::tr("To use it, open Mail > Settings > Signatures and drag “Corvanelle” "
                           "onto your account.");
}

} // namespace

AccountHint::AccountHint(const WindowState& state, const WindowActions& actions, QWidget* parent)
    : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    const auto& assignment = state.engine.accountAssignment;
    if (!assignment)
        return;
    const auto addText = [&](const QString& text, bool secondary) {
        text_ = UiStyle::label(text, TextStyle::callout, QFont::Normal, true);
        if (secondary)
            UiStyle::setForeground(text_, UiStyle::secondary());
        stack->addWidget(text_);
    };
    using Kind = AccountAssignment::Kind;
    switch (assignment->kind()) {
    case Kind::assigned:
        addText(tr("Added to %1. To put it in every new email, pick “Corvanelle” under Choose "
                   "Signature in Mail’s Signatures settings.")
                    .arg(isolated(QString::fromStdString(assignment->email()))),
                true);
        break;
    case Kind::notFound: {
        const auto& accounts = state.engine.mailAccounts;
        if (!accounts || accounts->empty()) {
            addText(dragHint(), true);
            break;
        }
        const auto& person = state.engine.state;
        const std::string address = person.mailAccountEmail.value_or(person.personEmail.value_or(""));
        addText(tr("No Mail account uses %1. Which account should get your signature?")
                    .arg(isolated(QString::fromStdString(address))),
                false);
        menu_ = new QToolButton;
        menu_->setText(tr("Choose account"));
        menu_->setPopupMode(QToolButton::InstantPopup);
        menu_->setEnabled(!state.busy);
        auto* menu = new QMenu(menu_);
        for (const MailAccount& account : *accounts) {
            const QString email = QString::fromStdString(account.email);
            menu->addAction(menuText(isolated(email)), this,
                            [choose = actions.chooseAccount, email] { WindowActions::run(choose, email); });
        }
        menu_->setMenu(menu);
        stack->addWidget(menu_, 0, Qt::AlignLeft);
        break;
    }
    case Kind::noAccess:
        addText(dragHint(), true);
        letUsDoIt_ = new LinkButton(tr("Let Corvanelle do it"));
        connect(letUsDoIt_, &QToolButton::clicked, this,
                [open = actions.openFullDiskAccessSettings] { WindowActions::run(open); });
        stack->addWidget(letUsDoIt_, 0, Qt::AlignLeft);
        break;
    case Kind::notRequested:
        break;
    }
}

} // namespace corvanelle
