#pragma once

#include "Corvanelle/ui/WindowState.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace corvanelle {

class SignatureCard;
class StatusCard;

// The main window's content once setup is done: whose signature this is, its status with the
// action that fixes it, what it looks like, and the few controls the user ever needs.
class StatusView : public QWidget {
    Q_OBJECT
public:
    // `now` gives the time the check row is worded against.
    // `signature`: the preview of the cached signature, none when there is none.
    StatusView(const WindowState& state, const WindowActions& actions, TimePoint now,
               SignatureCard* signature, QWidget* parent = nullptr);

    QLabel* personLine() const { return personLine_; }
    StatusCard* statusCard() const { return card_; }
    SignatureCard* signatureCard() const { return signature_; }
    QLabel* checkedLabel() const { return checked_; }
    QPushButton* checkNowButton() const { return checkNow_; }
    QCheckBox* startAtLogin() const { return startAtLogin_; }
    QCheckBox* showInMenuBar() const { return showInMenuBar_; }
    QLabel* versionLabel() const { return version_; }
    QToolButton* disconnectButton() const { return disconnect_; }
    QToolButton* quitButton() const { return quit_; }

    // "Ann Example · Example Ltd": the name and, when known, the organisation; none without a
    // name.
    static std::optional<QString> personLineText(const HelperState& state);

private:
    QLabel* personLine_ = nullptr;
    StatusCard* card_;
    SignatureCard* signature_ = nullptr;
    QLabel* checked_ = nullptr;
    QPushButton* checkNow_;
    QCheckBox* startAtLogin_;
    QCheckBox* showInMenuBar_;
    QLabel* version_;
    QToolButton* disconnect_;
    QToolButton* quit_;
};

} // namespace corvanelle
