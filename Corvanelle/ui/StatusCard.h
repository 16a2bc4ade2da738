#pragma once

#include "Corvanelle/ui/Panel.h"
#include "Corvanelle/ui/StatusPresentation.h"
#include "Corvanelle/ui/WindowState.h"

class QLabel;
class QPushButton;

namespace corvanelle {

class AccountHint;

// The current status as a card: symbol, headline, detail, the account hint while the signature
// is up to date, and the button of the one action that fixes the status.
class StatusCard : public Panel {
    Q_OBJECT
public:
    StatusCard(const WindowState& state, const WindowActions& actions, QWidget* parent = nullptr);

    QLabel* title() const { return title_; }
    QLabel* detail() const { return detail_; }
    // How to fix the status by hand; null for a status without such a line.
    QLabel* help() const { return help_; }
    QPushButton* actionButton() const { return button_; }
    AccountHint* accountHint() const { return hint_; }

    // Runs one of the presentation's actions through `actions`.
    static void perform(StatusPresentation::Action action, const WindowActions& actions);

private:
    QLabel* title_;
    QLabel* detail_ = nullptr;
    QLabel* help_ = nullptr;
    QPushButton* button_ = nullptr;
    AccountHint* hint_ = nullptr;
};

} // namespace corvanelle
