#include "Corvanelle/ui/SignatureWebView.h"

#include "Corvanelle/ui/PreviewDocument.h"
#include "Corvanelle/ui/PreviewPage.h"
#include "Corvanelle/ui/PreviewSchemeHandler.h"
#include "Corvanelle/ui/RemoteRequestBlocker.h"

#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace corvanelle {

SignatureWebView::SignatureWebView(QWidget* parent) : QWidget(parent) {
    PreviewSchemeHandler::registerScheme();
    // A profile without a storage name is off the record: cookies, cache and storage live in
    // memory, for this view alone.
    profile_ = new QWebEngineProfile(this);
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile_->setSpellCheckEnabled(false);
    handler_ = new PreviewSchemeHandler(this);
    profile_->installUrlSchemeHandler(PreviewSchemeHandler::scheme(), handler_);
    blocker_ = new RemoteRequestBlocker(PreviewSchemeHandler::scheme(), this);
    profile_->setUrlRequestInterceptor(blocker_);

    QWebEngineSettings* settings = profile_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);

    page_ = new PreviewPage(profile_, this);
    page_->setBackgroundColor(Qt::transparent);
    view_ = new QWebEngineView(this);
    view_->setPage(page_);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    view_->setAcceptDrops(false);
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) { loaded_ = ok; });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

SignatureWebView::~SignatureWebView() {
    // The view and its page go before the profile they render with.
    delete view_;
    delete page_;
}

void SignatureWebView::setHtml(const QString& html) {
    loaded_ = false;
    page_->show(handler_->publish(PreviewDocument::page(html)));
}

} // namespace corvanelle
