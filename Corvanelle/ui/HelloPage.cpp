/*
 * Builds the greeting page shown after connecting, reading the WindowState once in the
 * constructor: a large greeting with the first name, a line naming the organisation, then the
 * signature preview or a notice that it is not published yet, and a Continue button that emits
 * continued(). The signature widget passed in is added to the layout, so the page becomes its
 * parent.
 */
#include "Corvanelle/ui/HelloPage.h"

#include "Corvanelle/text/DisplayText.h"
#include "Corvanelle/ui/FontCoverage.h"
#include "Corvanelle/ui/Notice.h"
#include "Corvanelle/ui/SignatureCard.h"
#include "Corvanelle/ui/UiStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvanelle {

// Chooses among four texts. For example, firstName "Ana" with withWave false gives "Hi Ana", and
// no name with withWave true gives "Hi 👋".
QString HelloPage::greetingText(const std::optional<QString>& firstName, bool withWave) {
    if (firstName)
        return withWave ? tr("Hi %1 \U0001F44B").arg(*firstName) : tr("Hi %1").arg(*firstName);
    return withWave ? tr("Hi \U0001F44B") : tr("Hi");
}

HelloPage::HelloPage(const WindowState& state, SignatureCard* signature, QWidget* parent) : QWidget(parent) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);
    // Where no installed font has the waving hand, it would show as a box: it is left out.
    const bool wave =
        FontCoverage::canDraw(QStringLiteral("\U0001F44B"), UiStyle::font(TextStyle::largeTitle, QFont::Bold));
    // The first name goes through isolated() before substitution; with no first name the greeting
    // has no name slot at all.
    greeting_ = UiStyle::label(
        greetingText(state.firstName ? std::optional(isolated(*state.firstName)) : std::nullopt, wave),
        TextStyle::largeTitle, QFont::Bold);
    page->addWidget(greeting_);
    const auto& org = state.engine.state.orgName;
    // With no organisation name, the product name takes its place in the sentence.
    organisation_ =
        UiStyle::label(tr("This computer is connected to %1.")
                           .arg(org ? isolated(QString::fromStdString(*org)) : QStringLiteral("Corvanelle")),
                       TextStyle::title3, QFont::Normal, true);
    UiStyle::setForeground(organisation_, UiStyle::secondary());
    page->addWidget(organisation_);
    // A null signature means nothing is published yet, so the notice takes the preview's place.
    if (signature)
        page->addWidget(signature);
    else
        page->addWidget(new Notice(QStringLiteral("hourglass"),
                                   tr("Your admin hasn't published your signature yet. It comes "
                                      "in by itself as soon as they do.")));
    // The stretch pushes Continue to the right edge.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    continue_ = new QPushButton(tr("Continue"));
    continue_->setMinimumHeight(30);
    connect(continue_, &QPushButton::clicked, this, &HelloPage::continued);
    row->addWidget(continue_);
    page->addLayout(row);
    UiStyle::bindToReturn(continue_);
}

} // namespace corvanelle
