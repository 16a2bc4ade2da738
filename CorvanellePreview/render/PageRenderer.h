#pragma once

#include "CorvanellePreview/render/RenderGuards.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QTimer>

class QWebEngineProfile;
class QWebEngineView;

namespace corvanelle {

class PreviewPage;
class PreviewSchemeHandler;
class RemoteRequestBlocker;

// Renders one HTML document into an image of a given size: an off-screen web view with an
// off-the-record profile (nothing kept on disk), JavaScript off, a transparent background of
// its own, no navigation away from the page and no request for anything outside it.
class PageRenderer : public QObject {
    Q_OBJECT
public:
    // `size` in device-independent pixels; the image has the screen's device pixel ratio.
    explicit PageRenderer(QSize size, RenderGuards guards = {}, QObject* parent = nullptr);
    ~PageRenderer() override;

    // Loads `document` and emits rendered() once, when it is painted.
    void render(QByteArray document);

    // For tests: the page and the interceptor, to watch refusals and blocked requests.
    PreviewPage* page() const { return page_; }
    RemoteRequestBlocker* blocker() const { return blocker_; }

signals:
    void rendered(const QImage& image);

private:
    void capture();

    QWebEngineProfile* profile_;
    PreviewSchemeHandler* handler_;
    RemoteRequestBlocker* blocker_ = nullptr;
    PreviewPage* page_;
    QWebEngineView* view_;
    QTimer poll_;
    QImage last_;
    bool drawn_ = false;
    bool laidOut_ = false;
    int stableFrames_ = 0;
};

} // namespace corvanelle
