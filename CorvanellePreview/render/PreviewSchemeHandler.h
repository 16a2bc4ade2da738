#pragma once

#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace corvanelle {

// Serves the preview's one page from memory under the application's own URL scheme; a page
// handed over this way has no size limit (an HTML string given to the view directly is
// percent-encoded into a data URL, which fails silently above about 2 MB). Every other URL of
// the scheme is answered "not found".
class PreviewSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    // The scheme's name, registered once by registerScheme().
    static const QByteArray& scheme();
    // Makes the scheme known to the web engine; must run before the first web engine object
    // is created. Repeated calls do nothing.
    static void registerScheme();

    explicit PreviewSchemeHandler(QObject* parent = nullptr);

    // Takes `page` as the document and returns the new URL under which it is served; each
    // call gives a URL of its own, so a reload is never answered from a cache.
    QUrl publish(QByteArray page);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    QByteArray page_;
    QUrl url_;
    quint64 generation_ = 0;
};

} // namespace corvanelle
