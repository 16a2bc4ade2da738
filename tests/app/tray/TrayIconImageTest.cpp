/*
 * Checks that the tray icon can be seen on light and dark panels: each of six statuses is painted
 * on four panel colours at 16, 22 and 32 pixels, and at least a quarter of the square must reach
 * 3:1 contrast with the panel. Each 22-pixel render is saved, scaled up, for a person to look at.
 */
#include "Corvanelle/tray/TrayIconImage.h"

#include "Corvanelle/tray/TrayMenuModel.h"
#include "tests/app/support/Screenshot.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace corvanelle {
namespace {

double luminance(QColor colour) {
    const auto channel = [](double c) {
        // Each channel is converted from its gamma-encoded value to linear light; for example 0.5
        // becomes ((0.5 + 0.055) / 1.055)^2.4 ≈ 0.214.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(QColor a, QColor b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The ratio runs from 1 for equal colours to 21 for white against black: (1 + 0.05) / (0 +
    // 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The share of the icon's square, drawn on `panel`, that stands out from it by the contrast a
// graphic needs to be seen (3:1).
double visibleShare(const QImage& drawn, QColor panel) {
    int standing = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            standing += contrast(drawn.pixelColor(x, y), panel) >= 3.0;
    return double(standing) / (drawn.width() * drawn.height());
}

// The tray's icon stands out on a light panel and on a dark one (Xfce's default), in every
// state, at the sizes panels draw it.
TEST(TrayIconImage, StandsOutOnLightAndDarkPanelsInEveryState) {
    const std::pair<const char*, HelperStatus> states[] = {
        {"upToDate", HelperStatus::upToDate()},
        {"notConnected", HelperStatus::notConnected()},
        {"damaged", HelperStatus::damaged()},
        {"failed", HelperStatus::failed("SIGNATURE_WRITE_FAILED")},
        {"waitingForMail", HelperStatus::waitingForMail(PendingWrite::install)},
        {"notPublished", HelperStatus::notPublished()},
    };
    const std::pair<const char*, QColor> panels[] = {{"light", QColor(0xf6, 0xf5, 0xf4)},
                                                     {"white", Qt::white},
                                                     {"dark", QColor(0x2b, 0x2b, 0x2b)},
                                                     {"black", Qt::black}};
    for (const auto& [state, status] : states) {
        const QIcon icon = trayIconImage(trayIconSymbol(status));
        for (const auto& [panelName, panel] : panels) {
            for (int size : {16, 22, 32}) {
                SCOPED_TRACE(QStringLiteral("%1 on %2 at %3").arg(state, panelName).arg(size).toStdString());
                // The image is filled with the panel colour, so parts the icon leaves unpainted
                // read as panel and never count as standing out.
                QImage drawn(size, size, QImage::Format_RGB32);
                drawn.fill(panel);
                QPainter painter(&drawn);
                icon.paint(&painter, drawn.rect());
                // Painting is ended before the pixels are read.
                painter.end();
                // At 16 pixels this means at least 64 of the 256 pixels.
                EXPECT_GE(visibleShare(drawn, panel), 0.25);
                // 22 pixels scaled to 88 is four times, so the saved image is large enough to
                // inspect.
                if (size == 22)
                    testing::saveImage(drawn.scaled(88, 88),
                                       QStringLiteral("tray-icon-%1-on-%2").arg(state, panelName));
            }
        }
    }
}

} // namespace
} // namespace corvanelle
