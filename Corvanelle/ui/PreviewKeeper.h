#pragma once

#include <QPointer>
#include <QString>
#include <optional>

namespace corvanelle {

class SignatureCard;

// Keeps one signature preview across redraws of the page around it, so that a redraw with the
// same HTML never starts the preview helper again.
class PreviewKeeper {
public:
    PreviewKeeper() = default;
    PreviewKeeper(const PreviewKeeper&) = delete;
    PreviewKeeper& operator=(const PreviewKeeper&) = delete;
    ~PreviewKeeper();

    // Call before the page holding the preview is deleted: takes it out of the page.
    void detach();
    // The preview for `html` (the kept one when the HTML is the same), none for no HTML. A
    // preview that no page took since the last detach() is deleted here.
    SignatureCard* card(const std::optional<QString>& html);

private:
    QPointer<SignatureCard> card_;
    QString html_;
};

} // namespace corvanelle
