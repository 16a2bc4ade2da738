/*
 * Lays out a Panel with the card fill and a 12-point radius. It holds a 16-point symbol and a
 * label that takes all the spare width.
 */
#include "Corvanelle/ui/Notice.h"

#include "Corvanelle/ui/SymbolIcon.h"
#include "Corvanelle/ui/UiStyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace corvanelle {

Notice::Notice(const QString& symbol, const QString& text, QWidget* parent)
    : Panel(Panel::cardFill(), 12, {}, parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(8);
    // AlignTop keeps the symbol beside the first line when the text wraps.
    row->addWidget(new SymbolIcon(symbol, 16, UiStyle::secondary()), 0, Qt::AlignTop);
    text_ = UiStyle::label(text, TextStyle::body, QFont::Normal, true);
    UiStyle::setForeground(text_, UiStyle::secondary());
    row->addWidget(text_, 1);
}

} // namespace corvanelle
