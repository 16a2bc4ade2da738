#pragma once

#include "Corvanelle/ui/WindowState.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace corvanelle {

// The last setup step: quit Mail once, all set, or the status card of a problem.
class FinishPage : public QWidget {
    Q_OBJECT
public:
    enum class Form { quitMail, allSet, statusCard };

    FinishPage(const WindowState& state, const WindowActions& actions, QWidget* parent = nullptr);

    Form form() const { return form_; }
    QLabel* title() const { return title_; }
    // "Done" (or "Later" on the quit-Mail form).
    QPushButton* doneButton() const { return done_; }

signals:
    void finished();

private:
    Form form_;
    QLabel* title_ = nullptr;
    QPushButton* done_ = nullptr;
};

} // namespace corvanelle
