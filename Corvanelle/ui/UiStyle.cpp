/*
 * Maps the named text styles and colour levels onto the running application's font and palette,
 * and builds the widgets and bindings the windows share. Fonts start from the application font
 * with a fixed pixel size per style; the colour levels are the window-text colour at lower
 * opacity, so they follow the palette. bindToReturn() installs a filter, owned by the button, that
 * turns Return and Enter in the button's parent into a click.
 */
#include "Corvanelle/ui/UiStyle.h"

#include "Corvanelle/ui/Spinner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

namespace corvanelle::UiStyle {

namespace {

int pixelSize(TextStyle style) {
    switch (style) {
    case TextStyle::largeTitle:
        return 26;
    case TextStyle::title:
        return 22;
    case TextStyle::title2:
        return 17;
    case TextStyle::title3:
        return 15;
    case TextStyle::headline:
        return 13;
    case TextStyle::body:
        return 13;
    case TextStyle::callout:
        return 12;
    case TextStyle::caption:
        return 10;
    }
    // Reached only for a value outside the enum, which gets the body size.
    return 13;
}

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

} // namespace

QFont font(TextStyle style, QFont::Weight weight) {
    QFont result = QApplication::font();
    result.setPixelSize(pixelSize(style));
    // A headline asked for in normal weight is drawn demi-bold, so headline and body share 13
    // pixels but differ in weight; any other requested weight is kept.
    result.setWeight(style == TextStyle::headline && weight == QFont::Normal ? QFont::DemiBold : weight);
    return result;
}

QColor accent() {
    return QApplication::palette().color(QPalette::Highlight);
}
QColor primary() {
    return QApplication::palette().color(QPalette::WindowText);
}
QColor secondary() {
    // The alpha is replaced, not multiplied, so the level ends at 0.55 whatever alpha the palette
    // colour had.
    return withAlpha(primary(), 0.55);
}
QColor tertiary() {
    return withAlpha(primary(), 0.26);
}
QColor quaternary() {
    return withAlpha(primary(), 0.10);
}
QColor windowBackground() {
    return QApplication::palette().color(QPalette::Window);
}

QColor named(const char* name) {
    const QString key = QLatin1String(name);
    if (key == QLatin1String("blue"))
        return QColor(0x00, 0x7a, 0xff);
    if (key == QLatin1String("orange"))
        return QColor(0xff, 0x95, 0x00);
    if (key == QLatin1String("green"))
        return QColor(0x28, 0xcd, 0x41);
    if (key == QLatin1String("red"))
        return QColor(0xff, 0x3b, 0x30);
    if (key == QLatin1String("yellow"))
        return QColor(0xff, 0xcc, 0x00);
    // Any other name gets the primary text colour.
    return primary();
}

QLabel* label(const QString& text, TextStyle style, QFont::Weight weight, bool wrap, QWidget* parent) {
    auto* result = new QLabel(parent);
    // The format is fixed before the text is set, so markup in outside text shows literally.
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    result->setFont(font(style, weight));
    result->setWordWrap(wrap);
    return result;
}

void setForeground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour); // tool buttons draw their text with it
    widget->setPalette(palette);
}

void padTextButton(QPushButton* button) {
    constexpr int sidePadding = 12;
    const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    const int text = button->fontMetrics().horizontalAdvance(button->text());
    // With 60 pixels of text and a frame of 2 this asks for 60 + 2 × (12 + 2) = 88; a larger
    // minimum already set is kept.
    button->setMinimumWidth(std::max(button->minimumWidth(), text + 2 * (sidePadding + frame)));
}

QWidget* spinner() {
    return new Spinner;
}

namespace {

// Clicks its button on Return or Enter in the widget it watches (or any child of it that leaves
// the key unused).
class ReturnClicker : public QObject {
public:
    // Parented to the button, so the filter is deleted together with the button.
    explicit ReturnClicker(QPushButton* button) : QObject(button), button_(button) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key != Qt::Key_Return && key != Qt::Key_Enter) || !button_->isEnabled() || !button_->isVisible())
            return false;
        button_->click();
        // Returning true consumes the key press, so the watched widget does not also handle it.
        return true;
    }

private:
    QPushButton* button_;
};

} // namespace

void bindToReturn(QPushButton* button) {
    button->setDefault(true);
    // A button without a parent watches only itself.
    QWidget* scope = button->parentWidget() ? button->parentWidget() : button;
    // The scope can then take keyboard focus and receive key presses itself, even when no child
    // holds focus.
    scope->setFocusPolicy(Qt::StrongFocus);
    scope->installEventFilter(new ReturnClicker(button));
}

} // namespace corvanelle::UiStyle
