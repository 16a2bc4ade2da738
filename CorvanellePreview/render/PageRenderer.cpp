#include "CorvanellePreview/render/PageRenderer.h"

#include "CorvanellePreview/render/PreviewPage.h"
#include "CorvanellePreview/render/PreviewSchemeHandler.h"
#include "CorvanellePreview/render/RemoteRequestBlocker.h"

#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace corvanelle {

namespace {

// How often the view is read back while the engine delivers its frames.
constexpr int captureIntervalMs = 40;
// How many reads in a row must agree before the page counts as drawn.
constexpr int stableFramesNeeded = 4;

bool anythingPainted(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0)
                return true;
    }
    return false;
}

} // namespace

PageRenderer::PageRenderer(QSize size, RenderGuards guards, QObject* parent) : QObject(parent) {
    PreviewSchemeHandler::registerScheme();
    // A profile without a storage name is off the record: cookies, cache and storage live in
    // memory, for this page alone.
    profile_ = new QWebEngineProfile(this);
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile_->setSpellCheckEnabled(false);
    handler_ = new PreviewSchemeHandler(this);
    profile_->installUrlSchemeHandler(PreviewSchemeHandler::scheme(), handler_);
    if (guards.blockRequests) {
        blocker_ = new RemoteRequestBlocker(PreviewSchemeHandler::scheme(), this);
        profile_->setUrlRequestInterceptor(blocker_);
    }

    QWebEngineSettings* settings = profile_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                           !guards.engineRefusesRemoteLoads);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);

    page_ = new PreviewPage(profile_, this);
    page_->setBackgroundColor(Qt::transparent);
    view_ = new QWebEngineView;
    view_->setAttribute(Qt::WA_TranslucentBackground);
    view_->setPage(page_);
    view_->resize(size);
    // Shown on the helper's off-screen display, so that the engine paints it.
    view_->show();

    poll_.setInterval(captureIntervalMs);
    connect(&poll_, &QTimer::timeout, this, &PageRenderer::capture);
    // A load that ends in an error (a refused frame, say) still shows whatever the engine
    // made of the page, as Mail would.
    connect(page_, &QWebEnginePage::loadFinished, this, [this] {
        if (drawn_ || laidOut_)
            return;
        laidOut_ = true;
        // Asking for the page's height in our own script world (the page's scripts stay off)
        // answers once the page is laid out; its frames come after that.
        page_->runJavaScript(QStringLiteral("document.documentElement.scrollHeight"),
                             QWebEngineScript::ApplicationWorld, [this](const QVariant&) {
                                 if (!drawn_)
                                     poll_.start();
                             });
    });
}

PageRenderer::~PageRenderer() {
    // The view and its page go before the profile they render with.
    delete view_;
    delete page_;
}

void PageRenderer::render(QByteArray document) {
    poll_.stop();
    last_ = QImage();
    drawn_ = false;
    laidOut_ = false;
    stableFrames_ = 0;
    page_->show(handler_->publish(std::move(document)));
}

void PageRenderer::capture() {
    // The engine hands its frames over asynchronously, a large page in several: the page
    // counts as drawn once frames show something and stay the same for a while.
    QImage image = view_->grab().toImage();
    stableFrames_ = anythingPainted(image) && image == last_ ? stableFrames_ + 1 : 0;
    if (stableFrames_ >= stableFramesNeeded) {
        poll_.stop();
        drawn_ = true;
        emit rendered(image);
        return;
    }
    last_ = std::move(image);
}

} // namespace corvanelle
