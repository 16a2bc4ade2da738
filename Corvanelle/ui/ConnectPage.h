#pragma once

#include "Corvanelle/ui/WindowState.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace corvanelle {

// The first setup step: where to find the personal link, and a box to paste it into.
class ConnectPage : public QWidget {
    Q_OBJECT
public:
    // `link` and `showPaste` are the flow's view state, shown as they are.
    ConnectPage(const WindowState& state, const QString& link, bool showPaste, QWidget* parent = nullptr);

    QLabel* title() const { return title_; }
    QLineEdit* linkField() const { return field_; }
    QPushButton* connectButton() const { return button_; }
    QToolButton* pasteToggle() const { return toggle_; }
    QLabel* errorLabel() const { return error_; }
    // "Connects to <host>" while the field holds a personal link.
    QLabel* hostLabel() const { return host_; }
    QLabel* busyLabel() const { return busy_; }
    // "Cancel" while the connect waits for the keyring to unlock; none otherwise.
    QPushButton* cancelButton() const { return cancel_; }

signals:
    void linkEdited(const QString& link);
    void pasteToggled(bool open);
    // The Connect button or Return in the link field.
    void connectRequested();
    // Leave the connect that waits for the keyring.
    void cancelRequested();

private:
    QLabel* title_;
    QLineEdit* field_;
    QPushButton* button_;
    QToolButton* toggle_;
    QLabel* host_;
    QLabel* error_ = nullptr;
    QLabel* busy_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace corvanelle
