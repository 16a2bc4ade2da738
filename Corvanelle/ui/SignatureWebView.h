#pragma once

#include <QString>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

namespace corvanelle {

class PreviewPage;
class PreviewSchemeHandler;
class RemoteRequestBlocker;

// The signature's HTML rendered as Mail would show it: a web view of its own with an
// off-the-record profile (nothing kept on disk), JavaScript off, no background of its own, no
// navigation away from the page and no request for anything outside it. The web engine is
// released with the widget.
class SignatureWebView : public QWidget {
    Q_OBJECT
public:
    explicit SignatureWebView(QWidget* parent = nullptr);
    ~SignatureWebView() override;

    // Shows `html` after the fixed document head; loads again on every call.
    void setHtml(const QString& html);

    // True once the last setHtml() has finished loading.
    bool hasLoaded() const { return loaded_; }

    // For tests: the page and the interceptor, to watch loads, refusals and blocked requests.
    PreviewPage* page() const { return page_; }
    RemoteRequestBlocker* blocker() const { return blocker_; }
    QWebEngineView* view() const { return view_; }

private:
    QWebEngineProfile* profile_;
    PreviewSchemeHandler* handler_;
    RemoteRequestBlocker* blocker_;
    PreviewPage* page_;
    QWebEngineView* view_;
    bool loaded_ = false;
};

} // namespace corvanelle
