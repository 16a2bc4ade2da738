/*
 * Builds a PNG of random pixels whose base64 data URL comes to roughly the requested length: a
 * square side is derived from the length, filled from a seeded generator, saved as PNG and
 * encoded.
 */
#include "tests/app/support/NoiseLogo.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <cmath>

namespace corvanelle::testing {

QString noiseLogo(qsizetype bytes) {
    // Three bytes a pixel, and base64 makes four characters of three bytes.
    const int side = static_cast<int>(std::sqrt(static_cast<double>(bytes) * 3 / 4 / 3)) + 1;
    // For 30000 bytes the side is sqrt(7500) ≈ 86.6, truncated to 86, plus one: 87.
    QImage image(side, side, QImage::Format_RGB32);
    // The fixed seed makes every call with the same size draw the same pixels.
    QRandomGenerator random(42);
    // Each pixel takes a random 32-bit value with its top byte forced to 0xff.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

} // namespace corvanelle::testing
