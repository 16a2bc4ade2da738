#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;

namespace corvanelle {

class PreviewProcess;

// The signature's HTML rendered as Mail would show it. The application holds no browser
// engine: the preview helper draws the page into an image of this widget's size and the
// screen's scale, which the widget shows. While the helper works the widget shows a spinner;
// a helper that fails shows "Preview not available". The image lives only while the widget is
// on screen: hidden (its window closed), it lets the image go and draws anew when shown again.
class SignatureWebView : public QWidget {
    Q_OBJECT
public:
    enum class Shows { nothing, spinner, image, unavailable };

    explicit SignatureWebView(QWidget* parent = nullptr);
    ~SignatureWebView() override;

    // Shows `html` after the fixed document head.
    void setHtml(const QString& html);

    Shows shows() const;
    // True once the preview of the last setHtml() shows its image or that none is available.
    bool hasLoaded() const { return shows() == Shows::image || shows() == Shows::unavailable; }
    // The helper's image, empty unless shows() is Shows::image.
    const QImage& image() const { return image_; }

signals:
    // The image or the notice that there is none is shown (for tests and screenshots).
    void settled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What an image is drawn for; a change of any of them draws again.
    struct Request {
        QString html;
        QSize size;
        double scale = 0;
        bool operator==(const Request&) const = default;
    };

    void scheduleRender();
    void renderIfChanged();
    // Shows `image`, or the notice when it is null.
    void settle(const QImage& image);
    void release();
    void layoutChildren();

    QString html_;
    Request requested_;
    PreviewProcess* process_ = nullptr;
    QImage image_;
    bool unavailable_ = false;
    QWidget* spinner_;
    QLabel* notice_;
    bool scheduled_ = false;
};

} // namespace corvanelle
