#pragma once

#include <QFont>
#include <QString>

namespace corvanelle::FontCoverage {

// Whether `text` in `font` is drawn with real glyphs, from the font or one the font system falls
// back to, and not as missing-glyph boxes. GUI thread only.
bool canDraw(const QString& text, const QFont& font);

} // namespace corvanelle::FontCoverage
