#include "Corvanelle/ui/BrowserHint.h"

#include "Corvanelle/ui/SymbolIcon.h"
#include "Corvanelle/ui/UiStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace corvanelle {

namespace {
// A small picture of a browser window: its frame and bar say "browser", and the page's own
// Connect button is drawn at the page's scale, so that nothing in it passes for a control of
// this window.
constexpr qreal width_ = 236;
constexpr qreal barHeight = 20;
constexpr qreal pageHeight = 52;
constexpr qreal inset = 10;
} // namespace

BrowserHint::BrowserHint(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName({});
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BrowserHint::sizeHint() const {
    return {qCeil(width_), qCeil(barHeight + pageHeight + 1)};
}

void BrowserHint::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(frame, 7, 7);
    painter.setClipPath(outline);

    // The browser's bar: three window buttons and the address field with a placeholder address.
    painter.fillRect(QRectF(frame.left(), frame.top(), frame.width(), barHeight), UiStyle::quaternary());
    painter.setPen(Qt::NoPen);
    qreal x = inset;
    for (const char* name : {"red", "yellow", "green"}) {
        QColor colour = UiStyle::named(name);
        colour.setAlphaF(0.7f);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(x, (barHeight - 6) / 2, 6, 6));
        x += 6 + 4;
    }
    x += 6;
    const QRectF address(x, 4.5, frame.right() - inset - x, barHeight - 9);
    painter.setBrush(UiStyle::windowBackground());
    painter.drawRoundedRect(address, 3, 3);
    painter.setBrush(UiStyle::tertiary());
    painter.drawRoundedRect(QRectF(address.left() + 6, address.center().y() - 1.5, 70, 3), 1.5, 1.5);

    // The page: the e-mail's envelope, two lines of text, and the page's small Connect button
    // with the pointer on it.
    const qreal top = barHeight;
    painter.fillRect(QRectF(frame.left(), top, frame.width(), pageHeight), UiStyle::windowBackground());
    const qreal centreY = top + pageHeight / 2;
    painter.drawPixmap(
        QPointF(inset, centreY - 7),
        SymbolIcon::render(QStringLiteral("envelope.fill"), 14, UiStyle::named("blue"), devicePixelRatioF()));
    const qreal linesX = inset + 14 + 8;
    painter.setBrush(UiStyle::tertiary());
    painter.drawRoundedRect(QRectF(linesX, centreY - 7, 70, 5), 2, 2);
    painter.setBrush(UiStyle::quaternary());
    painter.drawRoundedRect(QRectF(linesX, centreY + 2, 100, 5), 2, 2);

    QFont pillFont = UiStyle::font(TextStyle::caption, QFont::DemiBold);
    pillFont.setPointSizeF(pillFont.pointSizeF() * 0.85);
    const QString label = tr("Connect");
    const QFontMetricsF metrics(pillFont);
    const QSizeF pill(metrics.horizontalAdvance(label) + 12, metrics.height() + 4);
    const QRectF pillRect(frame.right() - inset - 6 - pill.width(), centreY - pill.height() / 2, pill.width(),
                          pill.height());
    painter.setBrush(UiStyle::accent());
    painter.drawRoundedRect(pillRect, pill.height() / 2, pill.height() / 2);
    painter.setPen(Qt::white);
    painter.setFont(pillFont);
    painter.drawText(pillRect, Qt::AlignCenter, label);
    painter.drawPixmap(
        pillRect.center() + QPointF(2, 0),
        SymbolIcon::render(QStringLiteral("cursorarrow"), 11, UiStyle::primary(), devicePixelRatioF()));

    // The window's edge, over both.
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(UiStyle::tertiary(), 1));
    painter.drawPath(outline);
}

} // namespace corvanelle
