#pragma once

#include <QByteArray>
#include <QWebEngineUrlRequestInterceptor>

namespace corvanelle {

// Lets only requests for the preview's own scheme (and inline data) through; every request
// that would leave the process (images, style sheets, fonts, frames from the network or from
// local files) is blocked, so showing a signature tells no server that it was looked at.
class RemoteRequestBlocker : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    RemoteRequestBlocker(QByteArray ownScheme, QObject* parent);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

signals:
    void blocked(const QUrl& url);

private:
    QByteArray ownScheme_;
};

} // namespace corvanelle
