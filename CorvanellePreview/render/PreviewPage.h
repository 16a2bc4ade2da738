#pragma once

#include <QUrl>
#include <QWebEnginePage>

namespace corvanelle {

// A page that shows one document and never goes anywhere else: it accepts only the first load
// of the URL it was told to expect, in the main frame, and refuses every other navigation in
// every frame (links, meta refreshes, forms, frames) and every new window.
class PreviewPage : public QWebEnginePage {
    Q_OBJECT
public:
    PreviewPage(QWebEngineProfile* profile, QObject* parent);

    // Loads `url`, the one navigation this page then accepts, once.
    void show(const QUrl& url);

signals:
    // A navigation was refused (for tests and diagnostics).
    void navigationRefused(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    QUrl expected_;
};

} // namespace corvanelle
