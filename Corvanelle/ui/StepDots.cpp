/*
 * Draws the setup steps as a centred row of rounded dots and animates a step change by widening
 * the new current dot while the previous one narrows. setCurrent() records the step being left and
 * restarts a 0-to-1 animation, dotWidth() blends the two widths by its value, and each animation
 * frame triggers a repaint.
 */
#include "Corvanelle/ui/StepDots.h"

#include "Corvanelle/ui/UiStyle.h"

#include <QPainter>

namespace corvanelle {

namespace {
constexpr qreal dotHeight = 6;
constexpr qreal smallWidth = 6;
constexpr qreal longWidth = 18;
constexpr qreal spacing = 6;
} // namespace

StepDots::StepDots(int current, int count, QWidget* parent)
    : QWidget(parent), current_(current), count_(qMax(0, count)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A spring of response 0.5 s and damping 0.85 settles in about that time without a
    // visible overshoot; an out-cubic curve of the same length is its closest widget form.
    animation_.setDuration(500);
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void StepDots::setCurrent(int current) {
    if (current == current_)
        return;
    previous_ = current_;
    current_ = current;
    animation_.stop();
    // Stopping first restarts from 0, so a change during a running animation starts from the step
    // just left at its full width.
    animation_.start();
}

qreal StepDots::dotWidth(int index) const {
    const auto target = [&](int lit) { return index == lit ? longWidth : smallWidth; };
    if (animation_.state() != QAbstractAnimation::Running)
        return target(current_);
    const qreal progress = animation_.currentValue().toReal();
    // Halfway from step 0 to 1, dot 0 is 18 + (6 − 18) × 0.5 = 12 and dot 1 is 12 too, so the
    // row's total width stays the same throughout.
    return target(previous_) + (target(current_) - target(previous_)) * progress;
}

QSize StepDots::sizeHint() const {
    // Three dots give 18 + 2 × (6 + 6) = 42, the width drawn when a dot in range is current.
    const qreal width = count_ == 0 ? 0 : longWidth + (count_ - 1) * (smallWidth + spacing);
    return {qCeil(width), qCeil(dotHeight)};
}

void StepDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    qreal total = count_ > 0 ? (count_ - 1) * spacing : 0;
    for (int i = 0; i < count_; ++i)
        total += dotWidth(i);
    qreal x = (width() - total) / 2;
    const qreal y = (height() - dotHeight) / 2;
    QColor grey = UiStyle::secondary();
    grey.setAlphaF(grey.alphaF() * 0.3f);
    for (int i = 0; i < count_; ++i) {
        const qreal w = dotWidth(i);
        // The colour switches at once; only the widths animate.
        painter.setBrush(i == current_ ? UiStyle::accent() : grey);
        painter.drawRoundedRect(QRectF(x, y, w, dotHeight), dotHeight / 2, dotHeight / 2);
        x += w + spacing;
    }
}

} // namespace corvanelle
