/*
 * Sets up the link look once, at construction: doubled ampersands, a frameless auto-raised button,
 * the callout font and the accent colour fixed into the stylesheet.
 */
#include "Corvanelle/ui/LinkButton.h"

#include "Corvanelle/ui/MenuText.h"
#include "Corvanelle/ui/UiStyle.h"

namespace corvanelle {

LinkButton::LinkButton(const QString& text, QWidget* parent) : QToolButton(parent) {
    setText(menuText(text));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFont(UiStyle::font(TextStyle::callout));
    setStyleSheet(
        QStringLiteral("QToolButton{border:none;padding:0;color:%1}").arg(UiStyle::accent().name()));
}

} // namespace corvanelle
