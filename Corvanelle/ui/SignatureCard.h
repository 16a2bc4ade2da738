#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace corvanelle {

class SignatureWebView;

// "YOUR SIGNATURE" over the preview of the signature's HTML in a rounded frame.
class SignatureCard : public QWidget {
    Q_OBJECT
public:
    explicit SignatureCard(const QString& html, QWidget* parent = nullptr);

    SignatureWebView* preview() const { return preview_; }
    QLabel* caption() const { return caption_; }

private:
    QLabel* caption_;
    SignatureWebView* preview_;
};

} // namespace corvanelle
