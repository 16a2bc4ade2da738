/*
 * Builds the main window's content after setup, top to bottom: a header with icon, name and person
 * line, the status card, the optional signature preview, a row with the last check and "Check
 * now", two settings switches, the version, and the disconnect and quit links. Each control copies
 * one WindowActions member into its lambda and runs it only when it is set. The "Checked …" text
 * is worded against a time source that starts as the fixed construction time and can be replaced
 * through followClock(); a one-second timer rewords it only while the view is shown.
 */
#include "Corvanelle/ui/StatusView.h"

#include "Corvanelle/text/DisplayText.h"
#include "Corvanelle/ui/AppIcon.h"
#include "Corvanelle/ui/DisconnectDialog.h"
#include "Corvanelle/ui/LinkButton.h"
#include "Corvanelle/ui/RelativeTime.h"
#include "Corvanelle/ui/SignatureCard.h"
#include "Corvanelle/ui/StatusCard.h"
#include "Corvanelle/ui/UiStyle.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvanelle {

namespace {

// The state is set here, before the constructor connects toggled, so creating a switch never calls
// an action.
QCheckBox* toggle(const QString& text, bool on) {
    auto* box = new QCheckBox(text);
    box->setChecked(on);
    box->setFont(UiStyle::font(TextStyle::callout));
    return box;
}

} // namespace

// Without a name there is no line, even when an organisation is known; with both, the line is the
// name, a middle dot, then the organisation, each passed through isolated().
std::optional<QString> StatusView::personLineText(const HelperState& state) {
    if (!state.personName)
        return std::nullopt;
    QString line = isolated(QString::fromStdString(*state.personName));
    if (state.orgName)
        line += QStringLiteral(" \u00B7 ") + isolated(QString::fromStdString(*state.orgName));
    return line;
}

StatusView::StatusView(const WindowState& state, const WindowActions& actions, TimePoint now,
                       SignatureCard* signature, QWidget* parent)
    : QWidget(parent), lastCheck_(state.lastCheck), now_([now] { return now; }), signature_(signature) {
    clockTimer_.setInterval(std::chrono::seconds(1));
    connect(&clockTimer_, &QTimer::timeout, this, &StatusView::wordLastCheck);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(28, 36, 28, 22);
    stack->setSpacing(18);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new AppIcon(44));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(UiStyle::label(tr("Corvanelle"), TextStyle::title2, QFont::Bold));
    // The person line exists only when the engine state has a name; personLine() is null
    // otherwise.
    if (const auto line = personLineText(state.engine.state)) {
        personLine_ = UiStyle::label(*line, TextStyle::body);
        UiStyle::setForeground(personLine_, UiStyle::secondary());
        // The label's width hint is ignored, so a long name does not set the header's width.
        personLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        names->addWidget(personLine_);
    }
    header->addLayout(names, 1);
    stack->addLayout(header);

    card_ = new StatusCard(state, actions);
    stack->addWidget(card_);

    if (signature_)
        stack->addWidget(signature_);

    // Check row.
    auto* check = new QHBoxLayout;
    // The label exists only with a known last check, and it must exist before wordLastCheck()
    // runs, which does nothing without it.
    if (state.lastCheck) {
        checked_ = UiStyle::label(QString(), TextStyle::callout);
        wordLastCheck();
        UiStyle::setForeground(checked_, UiStyle::secondary());
        check->addWidget(checked_);
    }
    check->addStretch(1);
    if (state.busy)
        check->addWidget(UiStyle::spinner());
    checkNow_ = new QPushButton(tr("Check now"));
    checkNow_->setFont(UiStyle::font(TextStyle::callout));
    // While busy the spinner shows and the button is off, so no second check starts from here.
    checkNow_->setEnabled(!state.busy);
    checkNow_->setAutoDefault(false);
    // The action is copied into the lambda, so the button keeps working without any reference to
    // `actions`.
    connect(checkNow_, &QPushButton::clicked, this, [run = actions.checkNow] { WindowActions::run(run); });
    check->addWidget(checkNow_);
    stack->addLayout(check);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    UiStyle::setForeground(divider, UiStyle::quaternary());
    stack->addWidget(divider);

    // Settings.
    auto* settings = new QVBoxLayout;
    settings->setSpacing(8);
    startAtLogin_ = toggle(tr("Start at login"), state.launchAtLogin);
    // The switch still shows the saved choice, but cannot be changed where no login-item service
    // exists.
    startAtLogin_->setEnabled(state.loginItemAvailable);
    connect(startAtLogin_, &QCheckBox::toggled, this,
            [set = actions.setLaunchAtLogin](bool on) { WindowActions::run(set, on); });
    settings->addWidget(startAtLogin_);
    // Shown on only when the user wants it and a tray exists, so a missing tray never looks
    // switched on.
    showInMenuBar_ = toggle(tr("Show in system tray"), state.showInMenuBar && state.menuBarAvailable);
    showInMenuBar_->setEnabled(state.menuBarAvailable);
    connect(showInMenuBar_, &QCheckBox::toggled, this,
            [set = actions.setShowInMenuBar](bool on) { WindowActions::run(set, on); });
    settings->addWidget(showInMenuBar_);
    if (!state.menuBarAvailable) {
        // Said beside the switch: a disabled switch with a reason only on hover says nothing.
        const QString why = tr("No system tray on this desktop right now.");
        showInMenuBar_->setToolTip(why + QLatin1Char(' ') +
                                   tr("The switch works again as soon as a panel with a tray starts. "
                                      "Until then, start Corvanelle again to see this window."));
        trayNote_ = UiStyle::label(why, TextStyle::callout);
        UiStyle::setForeground(trayNote_, UiStyle::secondary());
        settings->addWidget(trayNote_);
    }
    stack->addLayout(settings);

    // Version: no update controller on this platform, so no "Check for updates".
    version_ = UiStyle::label(tr("Version %1").arg(state.appVersion), TextStyle::callout);
    UiStyle::setForeground(version_, UiStyle::secondary());
    stack->addWidget(version_);

    auto* bottom = new QHBoxLayout;
    disconnect_ = new LinkButton(tr("Disconnect…"));
    // When ask() yields no answer nothing happens; otherwise its value goes to disconnect as
    // removeSignature.
    connect(disconnect_, &QToolButton::clicked, this, [this, run = actions.disconnect] {
        if (const auto remove = DisconnectDialog::ask(this))
            WindowActions::run(run, *remove);
    });
    bottom->addWidget(disconnect_);
    bottom->addStretch(1);
    quit_ = new LinkButton(tr("Quit Corvanelle"));
    quit_->setToolTip(tr("Your signature stays in Mail, but it isn't kept up to date while "
                         "Corvanelle is closed."));
    connect(quit_, &QToolButton::clicked, this, [run = actions.quit] { WindowActions::run(run); });
    bottom->addWidget(quit_);
    stack->addLayout(bottom);
}

// Rewords at once, so the label does not wait up to a second for the next tick.
void StatusView::followClock(std::function<TimePoint()> now) {
    now_ = std::move(now);
    wordLastCheck();
}

// lastCheck_ is the value copied at construction; only the relative wording changes as now_ moves
// on.
void StatusView::wordLastCheck() {
    if (checked_ && lastCheck_)
        checked_->setText(tr("Checked %1").arg(RelativeTime::describe(*lastCheck_, now_())));
}

// Rewords first because time passed while the view was hidden; the timer runs only when there is a
// check time to word.
void StatusView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    wordLastCheck();
    if (lastCheck_)
        clockTimer_.start();
}

// Nothing is reworded while hidden; showEvent catches up on the next show.
void StatusView::hideEvent(QHideEvent* event) {
    clockTimer_.stop();
    QWidget::hideEvent(event);
}

} // namespace corvanelle
