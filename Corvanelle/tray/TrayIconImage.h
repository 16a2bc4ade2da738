#pragma once

#include <QIcon>
#include <QString>

namespace corvanelle {

// The tray item's image for the symbol trayIconSymbol() chose. Trays differ in colour (Xfce's
// is dark, LXQt's and many others light) and not every host recolours an icon, so both images
// stand out on light and dark panels alike: while nothing needs the user, the application's
// own icon, by its themed name where the package installed it into the icon theme (so that the
// host can draw it from the theme), else from the program; while something does, a filled
// orange badge with a light rim. Never a glyph in one dark colour.
QIcon trayIconImage(const QString& symbol);

} // namespace corvanelle
