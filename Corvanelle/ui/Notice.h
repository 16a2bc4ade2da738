#pragma once

#include "Corvanelle/ui/Panel.h"

#include <QString>

class QLabel;

namespace corvanelle {

// A grey information box: a symbol and a wrapping text, both in the secondary colour.
class Notice : public Panel {
    Q_OBJECT
public:
    // `text` is already translated.
    Notice(const QString& symbol, const QString& text, QWidget* parent = nullptr);

    QLabel* textLabel() const { return text_; }

private:
    QLabel* text_;
};

} // namespace corvanelle
