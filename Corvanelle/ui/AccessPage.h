#pragma once

#include "Corvanelle/ui/WindowState.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace corvanelle {

// The access step: how to let the application read Mail's folder. There is no list to drag
// the application into on this platform, so the page has no drag tile.
class AccessPage : public QWidget {
    Q_OBJECT
public:
    AccessPage(const WindowState& state, const WindowActions& actions, QWidget* parent = nullptr);

    QPushButton* openSettingsButton() const { return openSettings_; }
    // Null while the status itself is the missing access.
    QToolButton* skipButton() const { return skip_; }
    bool spinnerShown() const { return spinnerShown_; }
    // Names the folder that must be readable; null when the state names none.
    QLabel* folderLabel() const { return folder_; }

signals:
    void skipped();

private:
    QPushButton* openSettings_;
    QToolButton* skip_ = nullptr;
    QLabel* folder_ = nullptr;
    bool spinnerShown_ = false;
};

} // namespace corvanelle
