/*
 * Builds the fixed head once, in a function-local static, and places it before each signature's
 * UTF-8 bytes.
 */
#include "Corvanelle/ui/PreviewDocument.h"

namespace corvanelle {

const QByteArray& PreviewDocument::prefix() {
    static const QByteArray text =
        QByteArrayLiteral("<!doctype html>"
                          "<meta charset=\"utf-8\">"
                          "<meta name=\"color-scheme\" content=\"light\">"
                          "\n"
                          "<style>"
                          "html,body{margin:0;background:#fff}"
                          "body{padding:14px;font:13px -apple-system,Helvetica,sans-serif}"
                          "</style>"
                          "\n");
    return text;
}

QByteArray PreviewDocument::page(const QString& html) {
    // The HTML is appended unescaped, so the signature's own markup renders. Each call returns a
    // new array.
    return prefix() + html.toUtf8();
}

} // namespace corvanelle
