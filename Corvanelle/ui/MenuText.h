#pragma once

#include <QString>

namespace corvanelle {

// `text` as the title of a menu item or button: every "&" doubled, so that an address like
// "sales&ops@example.com" keeps its "&" instead of turning the next letter into a shortcut.
inline QString menuText(QString text) {
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace corvanelle
