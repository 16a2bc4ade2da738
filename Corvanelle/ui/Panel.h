#pragma once

#include <QColor>
#include <QWidget>

namespace corvanelle {

// A rounded rectangle behind its children: a fill and, when given, a 1-point border drawn
// inside the same shape. Cards, notices and hint boxes are panels.
class Panel : public QWidget {
    Q_OBJECT
public:
    Panel(QColor fill, qreal radius, QColor border = {}, QWidget* parent = nullptr);

    // The quaternary fill at half opacity, the background of cards and notices.
    static QColor cardFill();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    qreal radius_;
    QColor border_;
};

} // namespace corvanelle
