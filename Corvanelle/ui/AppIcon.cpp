/*
 * Paints the application's window icon scaled into the widget's fixed square, or, when none is
 * set, a rounded accent badge with a bold white letter.
 */
#include "Corvanelle/ui/AppIcon.h"

#include "Corvanelle/ui/UiStyle.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

namespace corvanelle {

AppIcon::AppIcon(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void AppIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        icon.paint(&painter, rect());
        return;
    }
    // No icon set on the application (tests): a plain badge in the accent colour.
    QPainterPath badge;
    // Corners and letter scale with the size: at 40 pixels the radius is 8.8 and the letter is 20
    // pixels tall. qMax keeps the pixel size at least 1 for a square under 2 pixels.
    badge.addRoundedRect(QRectF(rect()), width() * 0.22, height() * 0.22);
    painter.fillPath(badge, UiStyle::accent());
    painter.setPen(Qt::white);
    QFont letter = font();
    letter.setPixelSize(qMax(1, height() / 2));
    letter.setBold(true);
    painter.setFont(letter);
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("C"));
}

} // namespace corvanelle
