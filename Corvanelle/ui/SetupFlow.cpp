#include "Corvanelle/ui/SetupFlow.h"

#include "Corvanelle/ui/AccessPage.h"
#include "Corvanelle/ui/ConnectPage.h"
#include "Corvanelle/ui/FinishPage.h"
#include "Corvanelle/ui/HelloPage.h"
#include "Corvanelle/ui/PageTransition.h"
#include "Corvanelle/ui/SignatureCard.h"
#include "Corvanelle/ui/StepDots.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace corvanelle {

SetupFlow::SetupFlow(const WindowState& state, const WindowActions& actions, std::optional<QString> prefill,
                     QWidget* parent)
    : QWidget(parent), state_(state), actions_(actions) {
    frame_ = new QVBoxLayout(this);
    frame_->setContentsMargins(32, 40, 32, 24);
    frame_->setSpacing(0);
    dotsBox_ = new QWidget;
    auto* dotsRow = new QVBoxLayout(dotsBox_);
    dotsRow->setContentsMargins(0, 20, 0, 0);
    dots_ = new StepDots(-1, 3);
    dotsRow->addWidget(dots_);
    frame_->addWidget(dotsBox_);
    // The first step, from the state as the flow first sees it.
    if (prefill) {
        link_ = *prefill;
        showPaste_ = true;
        step_ = SetupStep::connect;
    } else if (state.isConnected()) {
        step_ = state.hasFullDiskAccess ? SetupStep::finish : SetupStep::hello;
    }
    go(step_);
}

void SetupFlow::show(const WindowState& state) {
    const WindowState before = std::exchange(state_, state);
    // These follow changes only, never the first state.
    if (!before.isConnected() && state.isConnected() && step_ == SetupStep::connect)
        step_ = SetupStep::hello;
    if (!before.hasFullDiskAccess && state.hasFullDiskAccess && step_ == SetupStep::access)
        step_ = SetupStep::finish;
    settleConnect();
    go(step_);
}

void SetupFlow::startConnect() {
    // One connect at a time: Return pressed again while one runs starts nothing.
    if (connecting_ || state_.busy)
        return;
    connecting_ = true;
    // Its end shows in a later state: busy cleared, with or without a connect error.
    WindowActions::run(actions_.connect, link_);
}

void SetupFlow::settleConnect() {
    // The connect has ended once the model is no longer busy with it.
    if (!connecting_ || state_.busy)
        return;
    connecting_ = false;
    if (!state_.connectError)
        step_ = SetupStep::hello;
}

void SetupFlow::go(SetupStep step) {
    const bool entersAccess =
        step == SetupStep::access && (page_ == nullptr || !qobject_cast<AccessPage*>(page_));
    step_ = step;
    if (entersAccess)
        WindowActions::run(actions_.startFullDiskAccessPoll);
    redraw();
}

void SetupFlow::redraw() {
    // The kept preview leaves the old page before that is deleted.
    preview_.detach();
    QWidget* focused = page_ ? page_->focusWidget() : nullptr;
    const bool fieldHadFocus = focused && qobject_cast<QLineEdit*>(focused);
    fieldWantsFocus_ = step_ == SetupStep::connect && (fieldHadFocus || showPaste_);
    // The old page may be the sender of the signal that got here: it goes later.
    if (page_) {
        page_->hide();
        frame_->removeWidget(page_);
        page_->deleteLater();
        page_ = nullptr;
    }

    switch (step_) {
    case SetupStep::connect: {
        auto* page = new ConnectPage(state_, link_, showPaste_);
        connect(page, &ConnectPage::linkEdited, this, [this](const QString& text) { link_ = text; });
        connect(page, &ConnectPage::pasteToggled, this, [this](bool open) {
            showPaste_ = open;
            go(step_);
        });
        connect(page, &ConnectPage::connectRequested, this, &SetupFlow::startConnect);
        connect(page, &ConnectPage::cancelRequested, this,
                [this] { WindowActions::run(actions_.cancelConnect); });
        page_ = page;
        break;
    }
    case SetupStep::hello: {
        auto* page = new HelloPage(state_, preview_.card(signatureHtml(state_)));
        connect(page, &HelloPage::continued, this,
                [this] { go(state_.hasFullDiskAccess ? SetupStep::finish : SetupStep::access); });
        page_ = page;
        break;
    }
    case SetupStep::access: {
        auto* page = new AccessPage(state_, actions_);
        connect(page, &AccessPage::skipped, this, [this] {
            WindowActions::run(actions_.setFdaSkipped, true);
            go(SetupStep::finish);
        });
        page_ = page;
        break;
    }
    case SetupStep::finish: {
        auto* page = new FinishPage(state_, actions_);
        connect(page, &FinishPage::finished, this, &SetupFlow::finished);
        page_ = page;
        break;
    }
    }
    if (step_ != SetupStep::hello)
        preview_.card(std::nullopt); // no page shows it any more
    frame_->insertWidget(0, page_);
    dotsBox_->setVisible(step_ != SetupStep::connect);
    dots_->setCurrent(static_cast<int>(step_) - 1);
    if (!isHidden())
        page_->show();
    // Only a change of step moves: a page drawn again for a new state stays where it is.
    if (shownStep_ && *shownStep_ != step_ && isVisible())
        PageTransition::play(page_, step_ > *shownStep_);
    shownStep_ = step_;
    // Return goes to the page's default button unless the link field has the focus.
    if (step_ != SetupStep::connect)
        page_->setFocus();
    focusLinkField();
}

void SetupFlow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A flow built before it was put into the window gets its focus only once it is there.
    focusLinkField();
}

void SetupFlow::focusLinkField() {
    // The focus is set only once the page is in the window: a focus set on a page that has no
    // window yet is lost when the page is placed.
    auto* page = qobject_cast<ConnectPage*>(page_);
    if (!fieldWantsFocus_ || !page || !isVisible())
        return;
    page->linkField()->setFocus(Qt::OtherFocusReason);
}

} // namespace corvanelle
