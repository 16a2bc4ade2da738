#pragma once

#include "Corvanelle/ui/WindowState.h"

#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

namespace corvanelle {

class SignatureCard;

// The greeting after connecting: who is connected to which organisation, and the signature.
class HelloPage : public QWidget {
    Q_OBJECT
public:
    // `signature`: the preview to show, built by the flow (kept across redraws); none when the
    // signature is not published yet.
    HelloPage(const WindowState& state, SignatureCard* signature, QWidget* parent = nullptr);

    QLabel* greeting() const { return greeting_; }
    // "Hi <name> 👋", or "Hi 👋" without a name; the waving hand only `withWave`.
    static QString greetingText(const std::optional<QString>& firstName, bool withWave);
    QLabel* organisation() const { return organisation_; }
    QPushButton* continueButton() const { return continue_; }

signals:
    void continued();

private:
    QLabel* greeting_;
    QLabel* organisation_;
    QPushButton* continue_;
};

} // namespace corvanelle
