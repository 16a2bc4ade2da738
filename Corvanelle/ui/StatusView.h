#pragma once

#include "Corvanelle/ui/WindowState.h"

#include <QTimer>
#include <QWidget>
#include <functional>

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
    // Why "Show in system tray" is off and disabled; null while a tray exists.
    QLabel* trayNote() const { return trayNote_; }
    QLabel* versionLabel() const { return version_; }
    QToolButton* disconnectButton() const { return disconnect_; }
    QToolButton* quitButton() const { return quit_; }

    // Words the time of the last check anew against `now` every second while the view shows,
    // so "Checked 2 minutes ago" follows the clock.
    void followClock(std::function<TimePoint()> now);

    // "Ann Example · Example Ltd": the name and, when known, the organisation; none without a
    // name.
    static std::optional<QString> personLineText(const HelperState& state);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void wordLastCheck();

    QLabel* personLine_ = nullptr;
    std::optional<TimePoint> lastCheck_;
    std::function<TimePoint()> now_;
    QTimer clockTimer_;
    StatusCard* card_;
    SignatureCard* signature_ = nullptr;
    QLabel* checked_ = nullptr;
    QPushButton* checkNow_;
    QCheckBox* startAtLogin_;
    QLabel* trayNote_ = nullptr;
    QCheckBox* showInMenuBar_;
    QLabel* version_;
    QToolButton* disconnect_;
    QToolButton* quit_;
};

} // namespace corvanelle
