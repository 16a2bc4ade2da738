#include "CorvanellePreview/render/PreviewPage.h"

namespace corvanelle {

PreviewPage::PreviewPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

void PreviewPage::show(const QUrl& url) {
    expected_ = url;
    load(url);
}

bool PreviewPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    if (isMainFrame && !expected_.isEmpty() && url == expected_) {
        expected_.clear(); // a refresh to the same address is a second load: refused
        return true;
    }
    emit navigationRefused(url);
    return false;
}

QWebEnginePage* PreviewPage::createWindow(WebWindowType) {
    return nullptr;
}

} // namespace corvanelle
