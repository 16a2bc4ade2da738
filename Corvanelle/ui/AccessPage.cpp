/*
 * Builds the page that asks the user to make Mail's folder readable: a title and a reason, then a
 * card of three numbered steps (open the folder, change its permissions, wait), the full path when
 * it is known, a privacy line and possibly a Skip link. Everything is decided once, from `state`
 * at construction: the folder wording, the spinner, the path line and Skip do not change with
 * later states. The first step's button runs openFullDiskAccessSettings from `actions`, and Skip
 * emits skipped().
 */
#include "Corvanelle/ui/AccessPage.h"

#include "Corvanelle/text/DisplayText.h"
#include "Corvanelle/ui/LinkButton.h"
#include "Corvanelle/ui/NumberedRow.h"
#include "Corvanelle/ui/Panel.h"
#include "Corvanelle/ui/SymbolIcon.h"
#include "Corvanelle/ui/UiStyle.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvanelle {

AccessPage::AccessPage(const WindowState& state, const WindowActions& actions, QWidget* parent)
    : QWidget(parent) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);
    page->addWidget(UiStyle::label(tr("Allow access to Mail"), TextStyle::title, QFont::Bold));
    QLabel* why = UiStyle::label(tr("So Corvanelle can set your signature as the default and fix "
                                    "it when iCloud overwrites it."),
                                 TextStyle::title3, QFont::Normal, true);
    UiStyle::setForeground(why, UiStyle::secondary());
    page->addWidget(why);

    auto* panel = new Panel(Panel::cardFill(), 12);
    auto* steps = new QVBoxLayout(panel);
    steps->setContentsMargins(16, 16, 16, 16);
    steps->setSpacing(14);

    // There is no settings pane for this access here: what it takes is reading Mail's folder,
    // and the steps say which folder and how.
    const QString folderName = QFileInfo(state.accessFolder).fileName();
    auto* first = new QWidget;
    auto* firstRow = new QHBoxLayout(first);
    firstRow->setContentsMargins(0, 0, 0, 0);
    firstRow->addWidget(UiStyle::label(tr("Show the folder"), TextStyle::body), 1);
    openSettings_ = new QPushButton(tr("Open in File Manager"));
    openSettings_->setAutoDefault(false);
    UiStyle::padTextButton(openSettings_);
    // The action is copied into the slot, so `actions` need not outlive the page.
    connect(openSettings_, &QPushButton::clicked, this,
            [open = actions.openFullDiskAccessSettings] { WindowActions::run(open); });
    firstRow->addWidget(openSettings_);
    steps->addWidget(new NumberedRow(1, first));

    QLabel* how = UiStyle::label(
        folderName.isEmpty()
            ? tr("Make Mail's folder readable for you: Properties \u203A Permissions, or "
                 "\u201Cchmod u+rwx\u201D in a terminal.")
            : tr("Make \u201C%1\u201D readable for you: Properties \u203A Permissions, or "
                 "\u201Cchmod u+rwx\u201D in a terminal.")
                  .arg(isolated(folderName)),
        TextStyle::body, QFont::Normal, true);
    steps->addWidget(new NumberedRow(2, how));

    auto* last = new QWidget;
    auto* lastRow = new QHBoxLayout(last);
    lastRow->setContentsMargins(0, 0, 0, 0);
    lastRow->setSpacing(8);
    lastRow->addWidget(
        UiStyle::label(tr("This window notices by itself."), TextStyle::body, QFont::Normal, true),
        1);
    // The spinner shows only while access is missing; spinnerShown_ records that it was added.
    if (!state.hasFullDiskAccess) {
        lastRow->addWidget(UiStyle::spinner());
        spinnerShown_ = true;
    }
    steps->addWidget(new NumberedRow(3, last));
    // With no known folder the card ends after the third step.
    if (!state.accessFolder.isEmpty()) {
        folder_ = UiStyle::label(tr("Corvanelle needs to be able to read %1.").arg(state.accessFolder),
                                 TextStyle::caption, QFont::Normal, true);
        // Selectable, so the user can copy the path into a terminal.
        folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        UiStyle::setForeground(folder_, UiStyle::secondary());
        steps->addWidget(folder_);
    }
    page->addWidget(panel);

    auto* promise = new QHBoxLayout;
    promise->setSpacing(6);
    promise->addWidget(new SymbolIcon(QStringLiteral("lock.shield"), 14, UiStyle::secondary()));
    QLabel* never = UiStyle::label(tr("Corvanelle only touches its own signature. It never reads "
                                      "your emails."),
                                   TextStyle::callout, QFont::Normal, true);
    UiStyle::setForeground(never, UiStyle::secondary());
    promise->addWidget(never, 1);
    page->addLayout(promise);

    auto* bottom = new QHBoxLayout;
    // While the status itself is the missing access there is no Skip; in any other status the page
    // can be left.
    if (state.status().kind() != HelperStatus::Kind::needsFullDiskAccess) {
        skip_ = new LinkButton(tr("Skip"));
        connect(skip_, &QToolButton::clicked, this, &AccessPage::skipped);
        bottom->addWidget(skip_);
    }
    // The stretch keeps Skip on the left.
    bottom->addStretch(1);
    page->addLayout(bottom);
}

} // namespace corvanelle
