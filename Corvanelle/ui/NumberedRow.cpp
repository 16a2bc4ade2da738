/*
 * Shows a step number on an accent circle beside the content. The badge is a QLabel whose
 * paintEvent fills the circle first, and QLabel then draws the number over it.
 */
#include "Corvanelle/ui/NumberedRow.h"

#include "Corvanelle/ui/UiStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>

namespace corvanelle {

namespace {

// The accent circle the number sits on.
class NumberBadge : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(UiStyle::accent());
        painter.drawEllipse(QRectF(rect()));
        // The painter is ended before the base class paints, because only one painter may be
        // active on a widget at a time.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

NumberedRow::NumberedRow(int n, QWidget* content, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    number_ = new NumberBadge;
    number_->setTextFormat(Qt::PlainText);
    // tr("%1") lets a translation wrap the locale-formatted number.
    number_->setText(tr("%1").arg(QLocale().toString(n)));
    number_->setFont(UiStyle::font(TextStyle::callout, QFont::Bold));
    number_->setAlignment(Qt::AlignCenter);
    // The fixed square size makes drawEllipse over rect() a circle.
    number_->setFixedSize(22, 22);
    UiStyle::setForeground(number_, Qt::white);
    row->addWidget(number_, 0, Qt::AlignVCenter);
    // Stretch 1 gives the content all the width the badge leaves.
    row->addWidget(content, 1, Qt::AlignVCenter);
}

} // namespace corvanelle
