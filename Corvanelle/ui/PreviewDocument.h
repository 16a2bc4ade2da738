#pragma once

#include <QByteArray>
#include <QString>

namespace corvanelle {

// The page the signature preview shows: a fixed head that renders the signature in light mode
// on white with Mail's padding and font, followed directly by the signature's HTML.
struct PreviewDocument {
    // The fixed head, 194 bytes of ASCII.
    static const QByteArray& prefix();
    // prefix() followed by `html` in UTF-8. Does not throw beyond std::bad_alloc.
    static QByteArray page(const QString& html);
};

} // namespace corvanelle
