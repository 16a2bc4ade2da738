#pragma once

#include "CorvanelleCore/util/SeamSlot.h"

#include <QGraphicsEffect>

#include <chrono>
#include <optional>

class QVariantAnimation;
class QWidget;

namespace corvanelle {

// A page coming into the setup flow slides in from the side it comes from and fades in,
// eased over half a second. The effect leaves the page once it has arrived, so the page
// draws as any other widget afterwards.
class PageTransition : public QGraphicsEffect {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds duration{500};
    // How far the page travels, in device-independent pixels.
    static constexpr int travel = 40;

    // Plays the entry of `page`; `forward` slides it in from the right, else from the left.
    static void play(QWidget* page, bool forward);

    // Tests that read pages or compare pixels right after a step change set 0 (no transition).
    static SeamSlot<std::optional<std::chrono::milliseconds>>& durationForTests();

    double progress() const { return progress_; }

protected:
    void draw(QPainter* painter) override;

private:
    PageTransition(bool forward, QObject* parent);
    void setProgress(double progress);

    bool forward_;
    double progress_ = 0;
};

} // namespace corvanelle
