#pragma once

#include <QWidget>

namespace corvanelle {

// A small decorative picture of a browser window showing the personal link's page with its own
// "Connect" button, reminding the user where that page is: a window frame and bar, at a scale
// that no control of this window has. Hidden from screen readers; reacts to nothing.
class BrowserHint : public QWidget {
    Q_OBJECT
public:
    explicit BrowserHint(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvanelle
