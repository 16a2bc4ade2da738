/*
 * Draws twelve ticks around the centre and advances the highlighted one every 80 ms while shown,
 * so a full turn takes 960 ms.
 */
#include "Corvanelle/ui/Spinner.h"

#include "Corvanelle/ui/UiStyle.h"

#include <QPainter>

namespace corvanelle {

namespace {
constexpr int ticks = 12;
} // namespace

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % ticks;
        update();
    });
}

void Spinner::showEvent(QShowEvent*) {
    timer_.start();
}

void Spinner::hideEvent(QHideEvent*) {
    timer_.stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal radius = qMin(width(), height()) / 2.0;
    QColor colour = UiStyle::primary();
    for (int i = 0; i < ticks; ++i) {
        // The tick at the current step is darkest; the ones behind it fade.
        const int age = (step_ - i + ticks) % ticks;
        // With step_ at 3, tick 3 has age 0 and full opacity, tick 2 has age 1 and 0.93, and tick
        // 4 has age 11 and 0.23.
        colour.setAlphaF(static_cast<float>(1.0 - age * 0.07));
        painter.setPen(QPen(colour, radius * 0.2, Qt::SolidLine, Qt::RoundCap));
        // Working from the centre, each tick is a line from half to nine tenths of the radius, and
        // the painter then turns 30 degrees for the next one.
        painter.drawLine(QPointF(0, -radius * 0.5), QPointF(0, -radius * 0.9));
        painter.rotate(360.0 / ticks);
    }
}

} // namespace corvanelle
