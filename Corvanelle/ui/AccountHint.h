#pragma once

#include "Corvanelle/ui/WindowState.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace corvanelle {

// The line under a status card that tells whether and how the signature is tied to a Mail
// account, with a menu of Mail's accounts when none uses the expected address.
class AccountHint : public QWidget {
    Q_OBJECT
public:
    AccountHint(const WindowState& state, const WindowActions& actions, QWidget* parent = nullptr);

    // True when the assignment gives nothing to say (the widget then stays empty).
    bool isEmpty() const { return text_ == nullptr; }
    QLabel* text() const { return text_; }
    // The "Choose account" menu button, or "Let Corvanelle do it"; null when absent.
    QToolButton* accountMenu() const { return menu_; }
    QToolButton* letUsDoIt() const { return letUsDoIt_; }

private:
    QLabel* text_ = nullptr;
    QToolButton* menu_ = nullptr;
    QToolButton* letUsDoIt_ = nullptr;
};

} // namespace corvanelle
