#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QPushButton;
class QWidget;

namespace corvanelle {

// The named text styles, colours and fills the windows use, mapped onto the widget toolkit:
// one point is one device-independent pixel.
enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, caption };

namespace UiStyle {

QFont font(TextStyle style, QFont::Weight weight = QFont::Normal);
QColor accent();
QColor primary();
// Hierarchical foreground levels: secondary text, tertiary and quaternary fills.
QColor secondary();
QColor tertiary();
QColor quaternary();
QColor windowBackground();
QColor named(const char* name); // "blue", "orange", "green", "red", "yellow"

// A label for text that comes from outside (server, Mail) or a translation: never read as
// rich text, wrapping when asked.
QLabel* label(const QString& text, TextStyle style, QFont::Weight weight = QFont::Normal, bool wrap = false,
              QWidget* parent = nullptr);
void setForeground(QWidget* widget, const QColor& colour);
// Gives a push button with text the side padding of the desktop's buttons (12 points a side),
// which the widget style leaves narrower.
void padTextButton(QPushButton* button);
// A small indeterminate progress indicator.
QWidget* spinner();
// Binds `button` to the default action: Return (and Enter) anywhere in its parent's widgets
// clicks it while it is enabled and visible.
void bindToReturn(QPushButton* button);

} // namespace UiStyle
} // namespace corvanelle
