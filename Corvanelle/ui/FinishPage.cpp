/*
 * Builds the last setup step in one of three forms that formFor picks from the helper status: a
 * prompt to quit Mail and install, an all-set page with the account hint, or the full status card.
 * Every form has a done_ button that emits finished. Buttons flagged with the returnBound property
 * while being built are bound to Return once the whole page exists.
 */
#include "Corvanelle/ui/FinishPage.h"

#include "Corvanelle/ui/AccountHint.h"
#include "Corvanelle/ui/StatusCard.h"
#include "Corvanelle/ui/SymbolIcon.h"
#include "Corvanelle/ui/UiStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvanelle {

namespace {

// Waiting for Mail asks for the quit; not published and up to date both count as all set; every
// other status falls back to the status card.
FinishPage::Form formFor(const HelperStatus& status) {
    using Kind = HelperStatus::Kind;
    switch (status.kind()) {
    case Kind::waitingForMail:
        return FinishPage::Form::quitMail;
    case Kind::notPublished:
    case Kind::upToDate:
        return FinishPage::Form::allSet;
    default:
        return FinishPage::Form::statusCard;
    }
}

QPushButton* largeButton(const QString& text, bool isDefault) {
    auto* button = new QPushButton(text);
    button->setMinimumHeight(30);
    button->setAutoDefault(false);
    // Only a flag is set here; binding to Return happens after the page is built, in the
    // constructor's last loop.
    button->setProperty("returnBound", isDefault);
    UiStyle::padTextButton(button);
    return button;
}

QLabel* secondaryText(const QString& text, TextStyle style) {
    QLabel* label = UiStyle::label(text, style, QFont::Normal, true);
    UiStyle::setForeground(label, UiStyle::secondary());
    return label;
}

} // namespace

FinishPage::FinishPage(const WindowState& state, const WindowActions& actions, QWidget* parent)
    : QWidget(parent), form_(formFor(state.status())) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);
    auto* buttons = new QHBoxLayout;
    switch (form_) {
    case Form::quitMail: {
        page->addWidget(
            new SymbolIcon(QStringLiteral("envelope.arrow.triangle.branch"), 44, UiStyle::accent()));
        title_ = UiStyle::label(tr("One last step"), TextStyle::title, QFont::Bold);
        page->addWidget(title_);
        page->addWidget(secondaryText(tr("Mail has to quit once to take the signature. Corvanelle "
                                         "quits Mail, adds the signature and opens Mail again."),
                                      TextStyle::title3));
        // Later only finishes the step; the install runs from the other button, which alone is
        // bound to Return in this form.
        done_ = largeButton(tr("Later"), false);
        buttons->addWidget(done_);
        buttons->addStretch(1);
        QPushButton* install = largeButton(tr("Quit Mail and install"), true);
        connect(install, &QPushButton::clicked, this,
                [run = actions.quitMailAndInstall] { WindowActions::run(run); });
        buttons->addWidget(install);
        break;
    }
    case Form::allSet: {
        page->addWidget(new SymbolIcon(QStringLiteral("checkmark.circle.fill"), 44, UiStyle::named("green")));
        title_ = UiStyle::label(tr("All set"), TextStyle::title, QFont::Bold);
        page->addWidget(title_);
        // notPublished reaches this form too, so the text tells the two apart: up to date, or
        // waiting for the admin to publish.
        const bool upToDate = state.status().kind() == HelperStatus::Kind::upToDate;
        page->addWidget(secondaryText(
            upToDate ? tr("Your signature is in Apple Mail. Corvanelle keeps it up to date in the "
                          "background.")
                     : tr("Your signature comes in by itself as soon as your admin publishes it."),
            TextStyle::title3));
        page->addWidget(new AccountHint(state, actions));
        page->addWidget(secondaryText(tr("You won't see Corvanelle again unless something needs "
                                         "you. To check on it, open Corvanelle from your "
                                         "desktop's application menu."),
                                      TextStyle::callout));
        buttons->addStretch(1);
        done_ = largeButton(tr("Done"), true);
        buttons->addWidget(done_);
        break;
    }
    case Form::statusCard:
        page->addWidget(new StatusCard(state, actions));
        buttons->addStretch(1);
        // With a status card, the Done button is not bound to Return.
        done_ = largeButton(tr("Done"), false);
        buttons->addWidget(done_);
        break;
    }
    connect(done_, &QPushButton::clicked, this, &FinishPage::finished);
    page->addLayout(buttons);
    // findChildren searches the whole tree under the page, so buttons of nested widgets are
    // checked too, but only those carrying the returnBound flag are bound.
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button->property("returnBound").toBool())
            UiStyle::bindToReturn(button);
}

} // namespace corvanelle
