#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace corvanelle {

// A symbol of the project's own icon set (":/icons/<name>.svg") drawn in one colour at a
// square size. An unknown name draws nothing.
class SymbolIcon : public QWidget {
    Q_OBJECT
public:
    SymbolIcon(QString name, int size, QColor colour, QWidget* parent = nullptr);

    const QString& name() const { return name_; }
    // The symbol rendered in its colour; a null pixmap for an unknown name. Never throws.
    static QPixmap render(const QString& name, int size, const QColor& colour, qreal ratio = 1);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    int size_;
    QColor colour_;
};

} // namespace corvanelle
