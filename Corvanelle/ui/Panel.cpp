/*
 * Draws a rounded fill, and an optional border, behind the panel's children.
 */
#include "Corvanelle/ui/Panel.h"

#include "Corvanelle/ui/UiStyle.h"

#include <QPainter>

namespace corvanelle {

Panel::Panel(QColor fill, qreal radius, QColor border, QWidget* parent)
    : QWidget(parent), fill_(std::move(fill)), radius_(radius), border_(std::move(border)) {
    // The translucent background lets the parent show through outside the rounded corners.
    setAttribute(Qt::WA_TranslucentBackground);
}

QColor Panel::cardFill() {
    QColor fill = UiStyle::quaternary();
    // Halves whatever alpha the quaternary colour has; for example, 0.4 becomes 0.2.
    fill.setAlphaF(fill.alphaF() * 0.5f);
    return fill;
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
    if (border_.isValid()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(border_, 1));
        // The half-pixel inset and the smaller radius keep the 1-pixel stroke inside the filled
        // shape.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_ - 0.5, radius_ - 0.5);
    }
}

} // namespace corvanelle
