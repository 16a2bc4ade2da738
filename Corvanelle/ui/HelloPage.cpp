#include "Corvanelle/ui/HelloPage.h"

#include "Corvanelle/text/DisplayText.h"
#include "Corvanelle/ui/Notice.h"
#include "Corvanelle/ui/SignatureCard.h"
#include "Corvanelle/ui/UiStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvanelle {

HelloPage::HelloPage(const WindowState& state, SignatureCard* signature, QWidget* parent) : QWidget(parent) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);
    greeting_ = UiStyle::label(state.firstName ? tr("Hi %1 \U0001F44B").arg(isolated(*state.firstName))
                                               : tr("Hi \U0001F44B"),
                               TextStyle::largeTitle, QFont::Bold);
    page->addWidget(greeting_);
    const auto& org = state.engine.state.orgName;
    organisation_ =
        UiStyle::label(tr("This Mac is connected to %1.")
                           .arg(org ? isolated(QString::fromStdString(*org)) : QStringLiteral("Corvanelle")),
                       TextStyle::title3, QFont::Normal, true);
    UiStyle::setForeground(organisation_, UiStyle::secondary());
    page->addWidget(organisation_);
    if (signature)
        page->addWidget(signature);
    else
        page->addWidget(new Notice(QStringLiteral("hourglass"),
                                   tr("Your admin hasn't published your signature yet. It comes "
                                      "in by itself as soon as they do.")));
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
