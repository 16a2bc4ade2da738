/*
 * Picks the tray image by symbol: for "signature", the themed application icon, else the bundled
 * one; for every other name, the bundled attention badge.
 */
#include "Corvanelle/tray/TrayIconImage.h"

#include "Corvanelle/platform/DesktopIdentity.h"

namespace corvanelle {

QIcon trayIconImage(const QString& symbol) {
    if (symbol == QLatin1String("signature"))
        return QIcon::fromTheme(QString::fromLatin1(desktopIdentity::iconName),
                                QIcon(QStringLiteral(":/corvanelle.svg")));
    return QIcon(QStringLiteral(":/icons/tray.attention.svg"));
}

} // namespace corvanelle
