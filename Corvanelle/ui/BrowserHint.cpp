#include "Corvanelle/ui/BrowserHint.h"

#include "Corvanelle/ui/SymbolIcon.h"
#include "Corvanelle/ui/UiStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace corvanelle {

namespace {
constexpr qreal padding = 14;
constexpr qreal barHeight = 14;
constexpr qreal rowGap = 10;
constexpr qreal pageHeight = 30;
} // namespace

BrowserHint::BrowserHint(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName({});
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize BrowserHint::sizeHint() const {
    return {380, qCeil(2 * padding + barHeight + rowGap + pageHeight + 8)};
}

void BrowserHint::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(UiStyle::quaternary(), 1));
    painter.setBrush(UiStyle::windowBackground());
    painter.drawRoundedRect(box, 12, 12);
    painter.setPen(Qt::NoPen);

    // Window bar: three coloured circles and an address bar.
    qreal x = padding;
    const qreal barY = padding;
    for (const char* name : {"red", "yellow", "green"}) {
        QColor colour = UiStyle::named(name);
        colour.setAlphaF(0.7f);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(x, barY + (barHeight - 8) / 2, 8, 8));
        x += 8 + 5;
    }
    painter.setBrush(UiStyle::quaternary());
    painter.drawRoundedRect(QRectF(x, barY, width() - padding - x, barHeight), 4, 4);

    // Page row: an envelope, two placeholder lines, the Connect pill with a pointer over it.
    const qreal rowY = barY + barHeight + rowGap;
    const qreal centreY = rowY + pageHeight / 2;
    painter.drawPixmap(
        QPointF(padding, centreY - 9),
        SymbolIcon::render(QStringLiteral("envelope.fill"), 18, UiStyle::named("blue"), devicePixelRatioF()));
    const qreal linesX = padding + 18 + 10;
    painter.setBrush(UiStyle::tertiary());
    painter.drawRoundedRect(QRectF(linesX, centreY - 10, 120, 8), 3, 3);
    painter.setBrush(UiStyle::quaternary());
    painter.drawRoundedRect(QRectF(linesX, centreY + 2, 180, 8), 3, 3);

    const QFont pillFont = UiStyle::font(TextStyle::callout, QFont::DemiBold);
    const QString label = tr("Connect");
    const QFontMetricsF metrics(pillFont);
    const QSizeF pill(metrics.horizontalAdvance(label) + 28, metrics.height() + 12);
    const QRectF pillRect(width() - padding - pill.width() - 10, centreY - pill.height() / 2, pill.width(),
                          pill.height());
    painter.setBrush(UiStyle::accent());
    painter.drawRoundedRect(pillRect, pill.height() / 2, pill.height() / 2);
    painter.setPen(Qt::white);
    painter.setFont(pillFont);
    painter.drawText(pillRect, Qt::AlignCenter, label);
    painter.drawPixmap(
        pillRect.bottomRight() + QPointF(10 - 15, 14 - 15),
        SymbolIcon::render(QStringLiteral("cursorarrow"), 15, UiStyle::primary(), devicePixelRatioF()));
}

} // namespace corvanelle
