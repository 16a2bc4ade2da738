#pragma once

#include "Corvanelle/ui/PreviewKeeper.h"
#include "Corvanelle/ui/SetupStep.h"
#include "Corvanelle/ui/WindowState.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace corvanelle {

class StepDots;

// The setup wizard: connect with the personal link, a greeting with the signature, the access
// step and a last step. Its step, link text and paste box live as long as the flow; the page
// is drawn again from every new state.
class SetupFlow : public QWidget {
    Q_OBJECT
public:
    SetupFlow(const WindowState& state, const WindowActions& actions, std::optional<QString> prefill,
              QWidget* parent = nullptr);

    // Follows a new state: moves on where the state calls for it and redraws the page.
    void show(const WindowState& state);

    SetupStep step() const { return step_; }
    const QString& link() const { return link_; }
    QWidget* page() const { return page_; }
    StepDots* dots() const { return dots_; }

signals:
    // "Done" or "Later" on the last step: setup is finished.
    void finished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void focusLinkField();
    void go(SetupStep step);
    void redraw();
    void startConnect();
    void settleConnect();

    WindowState state_;
    WindowActions actions_;
    SetupStep step_ = SetupStep::connect;
    // The step of the page on screen, for the direction of a page change.
    std::optional<SetupStep> shownStep_;
    QString link_;
    bool showPaste_ = false;
    // The link field takes the focus once the page is on screen: the paste box is open, or the
    // field had the focus before the page was drawn again.
    bool fieldWantsFocus_ = false;
    // A connect this flow started and has not seen end yet.
    bool connecting_ = false;
    QVBoxLayout* frame_;
    QWidget* page_ = nullptr;
    QWidget* dotsBox_;
    StepDots* dots_;
    PreviewKeeper preview_;
};

} // namespace corvanelle
