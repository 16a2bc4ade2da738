/*
 * Serves one HTML document from memory under a custom scheme: registerScheme declares the scheme
 * once, publish stores the bytes and returns a fresh URL, and only a GET of that URL is answered.
 */
#include "CorvanellePreview/render/PreviewSchemeHandler.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace corvanelle {

const QByteArray& PreviewSchemeHandler::scheme() {
    static const QByteArray name = QByteArrayLiteral("corvanelle-preview");
    return name;
}

void PreviewSchemeHandler::registerScheme() {
    // The static's initialiser runs the lambda once, even when calls come from several threads.
    static const bool registered = [] {
        QWebEngineUrlScheme definition(scheme());
        definition.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        // Local: no web page may load or link to it; secure: a page of it is a secure context.
        definition.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(definition);
        return true;
    }();
    (void)registered;
}

PreviewSchemeHandler::PreviewSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

QUrl PreviewSchemeHandler::publish(QByteArray page) {
    page_ = std::move(page);
    // generation_ is incremented first, so successive URLs end in /1, /2 and so on; a request for
    // an earlier URL no longer equals url_ and fails.
    url_ =
        QUrl(QString::fromLatin1(scheme()) + QStringLiteral(":signature/") + QString::number(++generation_));
    return url_;
}

void PreviewSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    if (job->requestMethod() != QByteArrayLiteral("GET") || job->requestUrl() != url_) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // Parented to the job, so the buffer is freed with it.
    auto* body = new QBuffer(job);
    body->setData(page_);
    body->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("text/html"), body);
}

} // namespace corvanelle
