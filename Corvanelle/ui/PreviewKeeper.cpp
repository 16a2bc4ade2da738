#include "Corvanelle/ui/PreviewKeeper.h"

#include "Corvanelle/ui/SignatureCard.h"

namespace corvanelle {

PreviewKeeper::~PreviewKeeper() {
    if (card_ && !card_->parent())
        delete card_;
}

void PreviewKeeper::detach() {
    if (card_) {
        card_->hide();
        card_->setParent(nullptr);
    }
}

SignatureCard* PreviewKeeper::card(const std::optional<QString>& html) {
    if (card_ && (!html || *html != html_)) {
        if (!card_->parent())
            delete card_;
        card_ = nullptr;
    }
    if (!html)
        return nullptr;
    if (!card_) {
        card_ = new SignatureCard(*html);
        html_ = *html;
    }
    card_->show();
    return card_;
}

} // namespace corvanelle
