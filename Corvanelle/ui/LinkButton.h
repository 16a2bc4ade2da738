#pragma once

#include <QToolButton>

namespace corvanelle {

// A button drawn as a link: accent-coloured text, no frame, a pointing hand.
class LinkButton : public QToolButton {
    Q_OBJECT
public:
    // `text` is already translated; "&" in it is shown as it is.
    explicit LinkButton(const QString& text, QWidget* parent = nullptr);
};

} // namespace corvanelle
