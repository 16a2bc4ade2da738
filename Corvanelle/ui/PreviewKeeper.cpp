#include "Corvanelle/ui/PreviewKeeper.h"

#include "Corvanelle/ui/SignatureCard.h"

namespace corvanelle {

// A preview still waiting goes with waiting_; one in a page goes with the page.
PreviewKeeper::~PreviewKeeper() = default;

QWidget& PreviewKeeper::waiting() {
    if (!waiting_)
        waiting_ = std::make_unique<QWidget>();
    return *waiting_;
}

bool PreviewKeeper::inWaiting() const {
    return card_ && card_->parent() == waiting_.get();
}

void PreviewKeeper::detach() {
    if (card_)
        card_->setParent(&waiting());
}

SignatureCard* PreviewKeeper::card(const std::optional<QString>& html) {
    if (card_ && (!html || *html != html_)) {
        if (inWaiting())
            delete card_;
        card_ = nullptr;
    }
    if (!html)
        return nullptr;
    if (!card_) {
        card_ = new SignatureCard(*html, &waiting());
        html_ = *html;
    }
    // Its parent is hidden: this only clears a hide of its own, so that it shows with the page
    // that takes it.
    card_->show();
    return card_;
}

} // namespace corvanelle
