/*
 * Blocks each engine request whose URL scheme is neither the preview's own nor data, and reports
 * every blocked URL through blocked().
 */
#include "CorvanellePreview/render/RemoteRequestBlocker.h"

#include <QUrl>

namespace corvanelle {

RemoteRequestBlocker::RemoteRequestBlocker(QByteArray ownScheme, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), ownScheme_(std::move(ownScheme)) {}

void RemoteRequestBlocker::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QString scheme = info.requestUrl().scheme();
    if (scheme == QLatin1String(ownScheme_) || scheme == QLatin1String("data"))
        return;
    // Blocked before the signal goes out.
    info.block(true);
    emit blocked(info.requestUrl());
}

} // namespace corvanelle
