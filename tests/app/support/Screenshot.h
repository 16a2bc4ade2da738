#pragma once

#include "Corvanelle/ui/SignatureWebView.h"
#include "tests/app/support/EventLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace corvanelle::testing {

// Saves `image` as "<build folder>/tests/app/screenshots/<name>.png" for a person to look at,
// and returns it.
inline QImage saveImage(const QImage& image, const QString& name) {
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
    folder.mkpath(QStringLiteral("."));
    image.save(folder.filePath(name + QStringLiteral(".png")));
    return image;
}

// Saves what `widget` shows.
inline QImage saveScreenshot(QWidget& widget, const QString& name) {
    return saveImage(widget.grab().toImage(), name);
}

// Saves what the display shows of `widget`'s window now, as saveScreenshot does, for drawing
// that a fresh paint of the widget would not repeat (an effect midway).
inline QImage saveScreenGrab(QWidget& widget, const QString& name) {
    QWidget* window = widget.window();
    return saveImage(window->screen()->grabWindow(window->winId()).toImage(), name);
}

// Shows `widget`, lets every signature preview in it finish loading and painting, then saves
// the screenshot.
inline QImage showAndSave(QWidget& widget, const QString& name) {
    widget.show();
    const auto previews = widget.findChildren<SignatureWebView*>();
    spinUntil(
        [&] {
            for (const SignatureWebView* preview : previews)
                if (!preview->hasLoaded())
                    return false;
            return true;
        },
        std::chrono::seconds(60));
    spinFor(std::chrono::milliseconds(previews.isEmpty() ? 100 : 700));
    return saveScreenshot(widget, name);
}

// How many pixels of `image` differ clearly from white.
inline int nonWhitePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 200)
                ++count;
    return count;
}

} // namespace corvanelle::testing
