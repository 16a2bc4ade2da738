#pragma once

#include <QWidget>

namespace corvanelle {

// The application's own icon, stretched to a square of the given size.
class AppIcon : public QWidget {
    Q_OBJECT
public:
    explicit AppIcon(int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvanelle
