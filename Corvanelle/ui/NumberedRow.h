#pragma once

#include <QWidget>

class QLabel;

namespace corvanelle {

// A numbered step: the number, formatted for the locale, white on an accent circle, then
// the row's content.
class NumberedRow : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `content`.
    NumberedRow(int n, QWidget* content, QWidget* parent = nullptr);

    QLabel* numberLabel() const { return number_; }

private:
    QLabel* number_;
};

} // namespace corvanelle
