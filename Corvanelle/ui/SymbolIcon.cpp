/*
 * Draws one icon from the application's SVG resources in a single colour: render() rasterises the
 * SVG at device pixel size and recolours it pixel by pixel, and each paint calls it anew at the
 * widget's current device pixel ratio.
 */
#include "Corvanelle/ui/SymbolIcon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace corvanelle {

SymbolIcon::SymbolIcon(QString name, int size, QColor colour, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), size_(size), colour_(std::move(colour)) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

QPixmap SymbolIcon::render(const QString& name, int size, const QColor& colour, qreal ratio) {
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    if (!renderer.isValid() || size <= 0)
        return {};
    // Size 20 at ratio 1.5 gives a 30-pixel image, which the ratio set below paints at 20 points.
    const int pixels = qMax(1, qRound(size * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    painter.end();
    // The icons are drawn in black with white details: black takes the colour, white stays.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            if (alpha == 0)
                continue;
            // The grey is read from the unpremultiplied colour, so semi-transparent edges do not
            // read darker than they are.
            const qreal light = qGray(qUnpremultiply(line[x])) / 255.0;
            // Black (light 0) takes the tint and white (light 1) stays 255; a grey of 0.5 on a
            // tint channel of 100 gives 178.
            const auto mix = [&](int tint) { return qRound(tint + (255 - tint) * light); };
            // The colour's alpha scales coverage: a pixel of alpha 200 under a half-transparent
            // colour ends at 100.
            const int a = qRound(alpha * colour.alphaF());
            line[x] = qPremultiply(qRgba(mix(colour.red()), mix(colour.green()), mix(colour.blue()), a));
        }
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(ratio);
    return result;
}

void SymbolIcon::paintEvent(QPaintEvent*) {
    const QPixmap pixmap = render(name_, size_, colour_, devicePixelRatioF());
    if (pixmap.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, pixmap);
}

} // namespace corvanelle
