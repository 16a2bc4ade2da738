#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

namespace corvanelle {

class SignatureCard;

// Keeps one signature preview across redraws of the page around it, so that a redraw with the
// same HTML never starts the preview helper again.
//
// Between pages the preview waits inside a hidden widget of the keeper's, never as a window of
// its own: showing a new window closes an open popup menu (the tray's) and would flash on the
// screen.
class PreviewKeeper {
public:
    PreviewKeeper() = default;
    PreviewKeeper(const PreviewKeeper&) = delete;
    PreviewKeeper& operator=(const PreviewKeeper&) = delete;
    ~PreviewKeeper();

    // Call before the page holding the preview is deleted: takes it out of the page.
    void detach();
    // The preview for `html` (the kept one when the HTML is the same), none for no HTML; shown
    // as soon as a page takes it. A preview that no page took since the last detach() is
    // deleted here.
    SignatureCard* card(const std::optional<QString>& html);

private:
    QWidget& waiting();
    bool inWaiting() const;

    std::unique_ptr<QWidget> waiting_;
    QPointer<SignatureCard> card_;
    QString html_;
};

} // namespace corvanelle
