#include "Corvanelle/ui/SignatureWebView.h"

#include "Corvanelle/ui/PreviewDocument.h"
#include "Corvanelle/ui/PreviewProcess.h"
#include "Corvanelle/ui/UiStyle.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace corvanelle {

SignatureWebView::SignatureWebView(QWidget* parent) : QWidget(parent) {
    // No background of its own: the page's white, or the card behind it, shows.
    setAttribute(Qt::WA_TranslucentBackground);
    spinner_ = UiStyle::spinner();
    spinner_->setParent(this);
    spinner_->hide();
    notice_ = UiStyle::label(tr("Preview not available"), TextStyle::callout, QFont::Normal, false, this);
    UiStyle::setForeground(notice_, UiStyle::secondary());
    notice_->setAlignment(Qt::AlignCenter);
    notice_->hide();
}

SignatureWebView::~SignatureWebView() = default;

void SignatureWebView::setHtml(const QString& html) {
    html_ = html;
    scheduleRender();
}

SignatureWebView::Shows SignatureWebView::shows() const {
    if (!image_.isNull())
        return Shows::image;
    if (unavailable_)
        return Shows::unavailable;
    return process_ ? Shows::spinner : Shows::nothing;
}

void SignatureWebView::scheduleRender() {
    // Size and scale settle once the widget is laid out and shown: render once after that.
    if (scheduled_)
        return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        renderIfChanged();
    });
}

void SignatureWebView::renderIfChanged() {
    if (!isVisible() || size().isEmpty())
        return;
    const Request request{html_, size(), devicePixelRatioF()};
    if (request == requested_)
        return;
    requested_ = request;
    delete process_;
    process_ = new PreviewProcess(this);
    connect(process_, &PreviewProcess::rendered, this, &SignatureWebView::settle);
    connect(process_, &PreviewProcess::failed, this, [this] { settle(QImage()); });
    // The earlier image stays until the new one arrives, unless there is none yet.
    if (image_.isNull()) {
        unavailable_ = false;
        notice_->hide();
        spinner_->show();
    }
    process_->start(PreviewDocument::page(html_), request.size, request.scale);
}

void SignatureWebView::settle(const QImage& image) {
    image_ = image;
    unavailable_ = image.isNull();
    // Called from the process's signal: it goes once that returns.
    process_->deleteLater();
    process_ = nullptr;
    spinner_->hide();
    notice_->setVisible(unavailable_);
    update();
    emit settled();
}

void SignatureWebView::release() {
    delete process_;
    process_ = nullptr;
    image_ = QImage();
    unavailable_ = false;
    requested_ = Request();
    spinner_->hide();
    notice_->hide();
}

void SignatureWebView::layoutChildren() {
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    notice_->setGeometry(rect());
}

void SignatureWebView::paintEvent(QPaintEvent*) {
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image_);
}

void SignatureWebView::showEvent(QShowEvent*) {
    scheduleRender();
}

void SignatureWebView::hideEvent(QHideEvent*) {
    // A preview moved between pages is hidden and shown again at once; one whose window
    // closed stays hidden and lets its image and helper go.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            release();
    });
}

void SignatureWebView::resizeEvent(QResizeEvent*) {
    layoutChildren();
    scheduleRender();
}

} // namespace corvanelle
