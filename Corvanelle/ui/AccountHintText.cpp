/*
 * Turns the engine snapshot's account assignment into the hint's kind, text and account list as
 * plain data, with no widgets, so that results can be compared with ==. A missing assignment, or
 * the notRequested kind, leaves the default none kind with empty text. The two label helpers share
 * the hint text's translation context.
 */
#include "Corvanelle/ui/AccountHintText.h"

#include "Corvanelle/text/DisplayText.h"

#include <QCoreApplication>

namespace corvanelle {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("corvanelle::AccountHint", text);
}

} // namespace

AccountHintText AccountHintText::make(const EngineSnapshot& engine) {
    AccountHintText hint;
    const auto& assignment = engine.accountAssignment;
    if (!assignment)
        return hint;
    const QString drag = tr("To use it, open Mail > Settings > Signatures and drag “Corvanelle” onto your "
                            "account.");
    using Kind = AccountAssignment::Kind;
    switch (assignment->kind()) {
    case Kind::assigned:
        hint.kind = AccountHintText::Kind::assigned;
        hint.text = tr("Added to %1. To put it in every new email, pick “Corvanelle” under Choose Signature "
                       "in Mail’s Signatures settings.")
                        .arg(isolated(QString::fromStdString(assignment->email())));
        break;
    case Kind::notFound: {
        const auto& accounts = engine.mailAccounts;
        // With no list of Mail's accounts, or an empty one, there is nothing to choose from, so
        // the drag instruction is given instead of the question.
        if (!accounts || accounts->empty()) {
            hint.kind = AccountHintText::Kind::drag;
            hint.text = drag;
            break;
        }
        const auto& person = engine.state;
        // The address named in the question is the stored Mail account's address, else the
        // person's own.
        const std::string address = person.mailAccountEmail.value_or(person.personEmail.value_or(""));
        hint.kind = AccountHintText::Kind::choose;
        hint.text = tr("No Mail account uses %1. Which account should get your signature?")
                        .arg(isolated(QString::fromStdString(address)));
        // Only the question is drawn in the primary colour; every other kind keeps secondary set
        // to true.
        hint.secondary = false;
        for (const MailAccount& account : *accounts)
            hint.accounts.push_back(QString::fromStdString(account.email));
        break;
    }
    case Kind::noAccess:
        hint.kind = AccountHintText::Kind::noAccess;
        hint.text = drag;
        break;
    case Kind::notRequested:
        break;
    }
    return hint;
}

QString AccountHintText::chooseLabel() {
    return tr("Choose account");
}

QString AccountHintText::letUsDoItLabel() {
    return tr("Let Corvanelle do it");
}

} // namespace corvanelle
