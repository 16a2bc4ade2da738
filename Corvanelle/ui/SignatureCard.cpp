/*
 * Builds the signature card: a caption label above a fixed-height frame that takes the web view as
 * a child. The frame clips the view to a rounded rectangle with a mask and lays an antialiased
 * border widget over it. The HTML is handed to the view only after the view is in the layout.
 */
#include "Corvanelle/ui/SignatureCard.h"

#include "Corvanelle/ui/SignatureWebView.h"
#include "Corvanelle/ui/UiStyle.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvanelle {

namespace {

constexpr qreal cornerRadius = 8;

// The rounded frame around the preview: clips the web view to its shape and draws the
// 1-point border over it.
class PreviewFrame : public QWidget {
public:
    PreviewFrame(SignatureWebView* preview, QWidget* parent) : QWidget(parent), preview_(preview) {
        preview_->setParent(this);
        border_ = new Border(this);
        setFixedHeight(130);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        preview_->setGeometry(rect());
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        // The mask follows the rounded rectangle as a polygon, so the view's corners are cut away;
        // it is rebuilt on every resize.
        preview_->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        border_->setGeometry(rect());
        // The border is kept above the view so it is drawn over the view's edge, while mouse
        // events pass through it to the view.
        border_->raise();
    }

private:
    class Border : public QWidget {
    public:
        explicit Border(QWidget* parent) : QWidget(parent) {
            setAttribute(Qt::WA_TransparentForMouseEvents);
            setAttribute(Qt::WA_TranslucentBackground);
        }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(UiStyle::quaternary(), 1));
            // The rectangle is inset by half a pixel so the 1-pixel pen falls inside the widget,
            // and the radius shrinks to match.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5,
                                    cornerRadius - 0.5);
        }
    };

    SignatureWebView* preview_;
    Border* border_;
};

} // namespace

SignatureCard::SignatureCard(const QString& html, QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    // Upper-cased after translation, so a translation is upper-cased too.
    caption_ = UiStyle::label(tr("Your signature").toUpper(), TextStyle::caption, QFont::DemiBold);
    UiStyle::setForeground(caption_, UiStyle::secondary());
    stack->addWidget(caption_);
    preview_ = new SignatureWebView;
    stack->addWidget(new PreviewFrame(preview_, this));
    preview_->setHtml(html);
}

} // namespace corvanelle
