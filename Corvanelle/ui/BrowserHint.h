#pragma once

#include <QWidget>

namespace corvanelle {

// A small decorative drawing of the browser page with its "Connect" button, reminding the user
// where the personal link's page is. Hidden from screen readers; reacts to nothing.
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
