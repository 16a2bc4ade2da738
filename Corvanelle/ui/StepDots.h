#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace corvanelle {

// The setup flow's progress: one small grey dot per step, the current one long and in the
// accent colour; a change of the current step is animated. An index outside the dots lights
// none.
class StepDots : public QWidget {
    Q_OBJECT
public:
    StepDots(int current, int count, QWidget* parent = nullptr);

    int current() const { return current_; }
    int count() const { return count_; }
    void setCurrent(int current);
    // The width of dot `index` as drawn now (18 when current, else 6; between while animated).
    qreal dotWidth(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int current_;
    int previous_ = -1;
    int count_;
    QVariantAnimation animation_;
};

} // namespace corvanelle
