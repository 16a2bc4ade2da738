#include "Corvanelle/ui/FontCoverage.h"

#include <QGlyphRun>
#include <QTextLayout>

namespace corvanelle::FontCoverage {

bool canDraw(const QString& text, const QFont& font) {
    // Lay the text out as a label would: the glyph runs name the fonts the fallback chose, and
    // glyph 0 is the font's missing-glyph box.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty())
        return text.isEmpty();
    for (const QGlyphRun& run : runs)
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0)
                return false;
    return true;
}

} // namespace corvanelle::FontCoverage
