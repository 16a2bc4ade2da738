#include "Corvanelle/ui/PageTransition.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

namespace corvanelle {

SeamSlot<std::optional<std::chrono::milliseconds>>& PageTransition::durationForTests() {
    static SeamSlot<std::optional<std::chrono::milliseconds>> slot;
    return slot;
}

PageTransition::PageTransition(bool forward, QObject* parent) : QGraphicsEffect(parent), forward_(forward) {}

void PageTransition::play(QWidget* page, bool forward) {
    const std::chrono::milliseconds length = durationForTests().get().value_or(duration);
    if (length.count() <= 0)
        return;
    auto* effect = new PageTransition(forward, page);
    page->setGraphicsEffect(effect); // the page owns it from here
    auto* animation = new QVariantAnimation(effect);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(static_cast<int>(length.count()));
    // Close to the slightly damped spring of a native page change: fast start, soft landing.
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& value) { effect->setProgress(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, page, [page, effect] {
        if (page->graphicsEffect() == effect)
            page->setGraphicsEffect(nullptr); // deletes the effect and its animation
    });
    animation->start();
}

void PageTransition::setProgress(double progress) {
    progress_ = progress;
    update();
}

void PageTransition::draw(QPainter* painter) {
    // The page is drawn once into a pixmap, then placed: a widget source drawn directly would
    // paint straight onto the device and ignore the painter's opacity and shift.
    QPoint origin;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &origin);
    if (pixmap.isNull())
        return;
    const double shift = (1.0 - progress_) * travel * (forward_ ? 1 : -1) * pixmap.devicePixelRatio();
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->setOpacity(progress_);
    painter->drawPixmap(QPointF(origin.x() + shift, origin.y()), pixmap);
    painter->restore();
}

} // namespace corvanelle
